#pragma once

#include <boost/filesystem/path.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Orvane {

class IInstallerExecutor;

// Values of InstallerItem::status.
struct InstallerStatus {
  enum Value : int {
    PARSED = 0,
    DOWNLOADING = 1,
    DOWNLOADED = 2,
    DOWNLOAD_FAILED = 3,
    INSTALLING = 4,
    INSTALLED = 5,
    INSTALL_FAILED = 6,
    RESERVED = 7,  // never set; counts as finished
    SKIPPED = 8,   // counts as downloaded and finished, needs no disk space
  };
};

// One product of the bundle. Built by the configuration parser, completed and owned by the
// controller; movable, not copyable.
struct InstallerItem {
  InstallerItem();
  InstallerItem(InstallerItem&&) noexcept;
  InstallerItem& operator=(InstallerItem&&) noexcept;
  ~InstallerItem();

  std::string id;           // product identifier; the key of every lookup
  std::string url;          // URL of the product's disk image
  std::string displayName;  // empty means the bundle's display name
  int installOrder = 0;     // ascending sort key of the install order
  std::map<std::string, std::string> parameters;
  std::string exeName;
  boost::filesystem::path localPath;  // where the disk image is downloaded
  int status = InstallerStatus::PARSED;
  std::string installedLocation;
  int downloadErrorCount = 0;
  int installErrorCount = 0;
  std::uint64_t totalBytes = 0;
  std::uint64_t downloadedBytes = 0;
  std::chrono::steady_clock::time_point startTime{};
  bool checkAppRunning = false;
  bool autodetectArch = false;
  // SHA-256 of the disk image in lower-case hex, from the configuration's optional "Sha256"; when
  // set, the downloaded image must match it before it is installed. Empty = not given.
  std::string sha256;
  std::unique_ptr<IInstallerExecutor> executor;  // the install script runner of its current install
};

}  // namespace Orvane
