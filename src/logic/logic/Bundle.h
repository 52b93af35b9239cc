#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "src/logic/logic/InstallerItem.h"

namespace Orvane {

// The bundle's products, in install order once sorted, and the questions the controller asks of
// them. Belongs to the controller's logic thread; not safe for concurrent use.
class Bundle {
 public:
  // The products that failed to download: how many, and the sums of their byte counts.
  struct FailedDownloads {
    std::size_t count = 0;
    std::uint64_t downloadedBytes = 0;
    std::uint64_t totalBytes = 0;
  };

  void Add(InstallerItem&& item) { items_.push_back(std::move(item)); }
  // Stable: equal install orders keep the configuration's order.
  void SortByInstallOrder();

  // The first product with that id; null (and an ERROR line) when none has it.
  InstallerItem* Find(const std::string& id);
  bool Any(InstallerStatus status) const;
  // The first product whose download failed; null when none did.
  InstallerItem* FirstFailedDownload();
  std::size_t Size() const { return items_.size(); }

  // Every product downloaded or skipped (also when there is none).
  bool AllDownloaded() const;
  // Every product installed, skipped or reserved.
  bool AllInstalled() const;
  FailedDownloads Failed() const;
  // The sum of the products' image sizes.
  std::uint64_t TotalBytes() const;
  // Bytes the products not yet installed need on disk: `factor` times their images, saturating.
  std::uint64_t RequiredDiskSpace(std::uint64_t factor) const;
  // The install page's percent: the one product's `progress` (0 to 1), or the bytes of all of
  // them; 0 while no size is known, never outside 0..100.
  int DownloadPercent(double progress) const;

  std::list<InstallerItem>::iterator begin() { return items_.begin(); }
  std::list<InstallerItem>::iterator end() { return items_.end(); }

 private:
  std::list<InstallerItem> items_;
};

}  // namespace Orvane
