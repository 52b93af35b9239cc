/*
 * Answers questions about the products by scanning the list afresh on each call, so a status or
 * byte count changed through a returned pointer or iterator counts at once and no cache has to be
 * kept in step. The lookups return pointers into the list; as it is a std::list, they stay valid
 * when it is sorted or more products are added. The byte counts feed the percent and the disk
 * space estimate, and of these sums only the estimate saturates.
 */
#include "src/logic/logic/Bundle.h"

#include <glog/logging.h>

#include <algorithm>
#include <limits>

namespace Orvane {
namespace {

// Compares with the room left above `a`, because `a + b` itself would wrap around: with `a` = max
// - 5 and `b` = 10, 10 > 5 yields max.
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

}  // namespace

void Bundle::SortByInstallOrder() {
  items_.sort([](const InstallerItem& a, const InstallerItem& b) {
    return a.installOrder < b.installOrder;
  });
}

InstallerItem* Bundle::Find(const std::string& id) {
  const auto found = std::find_if(items_.begin(), items_.end(),
                                  [&id](const InstallerItem& item) { return item.id == id; });
  if (found == items_.end()) {
    LOG(ERROR) << "Couldn't find installer with id=" << id;
    return nullptr;
  }
  return &*found;
}

InstallerItem* Bundle::FirstFailedDownload() {
  const auto found = std::find_if(items_.begin(), items_.end(), [](const InstallerItem& item) {
    return item.Status() == InstallerStatus::DOWNLOAD_FAILED;
  });
  return found == items_.end() ? nullptr : &*found;
}

bool Bundle::Any(InstallerStatus status) const {
  return std::any_of(items_.begin(), items_.end(),
                     [status](const InstallerItem& item) { return item.Status() == status; });
}

bool Bundle::AllDownloaded() const {
  return std::all_of(items_.begin(), items_.end(), [](const InstallerItem& item) {
    return item.Status() == InstallerStatus::DOWNLOADED ||
           item.Status() == InstallerStatus::SKIPPED;
  });
}

bool Bundle::AllInstalled() const {
  // RESERVED counts as done here but not in AllDownloaded. An empty list gives true.
  return std::all_of(items_.begin(), items_.end(), [](const InstallerItem& item) {
    return item.Status() == InstallerStatus::INSTALLED ||
           item.Status() == InstallerStatus::RESERVED || item.Status() == InstallerStatus::SKIPPED;
  });
}

Bundle::FailedDownloads Bundle::Failed() const {
  FailedDownloads failed;
  for (const auto& item : items_) {
    if (item.Status() == InstallerStatus::DOWNLOAD_FAILED) {
      ++failed.count;
      failed.downloadedBytes += item.downloadedBytes;
      failed.totalBytes += item.totalBytes;
    }
  }
  return failed;
}

std::uint64_t Bundle::TotalBytes() const {
  std::uint64_t sum = 0;
  for (const auto& item : items_) {
    sum += item.totalBytes;
  }
  return sum;
}

std::uint64_t Bundle::RequiredDiskSpace(std::uint64_t factor) const {
  std::uint64_t images = 0;
  for (const auto& item : items_) {
    // A product in one of the other states counts with its full image size, even when part of it
    // is downloaded already.
    if (item.Status() != InstallerStatus::INSTALLED && item.Status() != InstallerStatus::SKIPPED) {
      images = SaturatingAdd(images, item.totalBytes);
    }
  }
  std::uint64_t required = 0;
  // Adds repeatedly because a multiplication could wrap around: images of 200 bytes and a factor
  // of 3 give 600, and a factor of 0 gives 0.
  for (std::uint64_t i = 0; i < factor; ++i) {
    required = SaturatingAdd(required, images);
  }
  return required;
}

int Bundle::DownloadPercent(double progress) const {
  double percent = progress * 100;
  // Products at 50 of 100 and 0 of 300 bytes give 50 * 100 / 400 = 12.5, returned as 12. An empty
  // list comes here too and ends at 0 through the check for a zero total.
  if (items_.size() != 1) {
    std::uint64_t downloaded = 0;
    std::uint64_t total = 0;
    for (const auto& item : items_) {
      downloaded += item.downloadedBytes;
      total += item.totalBytes;
    }
    percent = total == 0 ? 0 : static_cast<double>(downloaded) * 100.0 / static_cast<double>(total);
  }
  // Written as a negation so that NaN is caught as well; `percent < 0` would let it through to the
  // cast to int, which is undefined for NaN.
  if (!(percent >= 0)) {
    return 0;
  }
  return percent > 100 ? 100 : static_cast<int>(percent);
}

}  // namespace Orvane
