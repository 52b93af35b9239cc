#pragma once

#include <boost/filesystem/path.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Orvane {

class IInstallerExecutor;

// Where a product stands.
enum class InstallerStatus : int {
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

// The status's name, as logged.
const char* StatusName(InstallerStatus status);

// What moves a product on; each allows the moves listed beside it and no other.
enum class StatusChange {
  kDownloadRequested,  // PARSED -> DOWNLOADING
  kDownloadRunning,    // DOWNLOADING -> DOWNLOADING (a start or progress report)
  kDownloaded,         // DOWNLOADING -> DOWNLOADED
  kDownloadFailed,     // DOWNLOADING -> DOWNLOAD_FAILED
  kDownloadRetried,    // DOWNLOAD_FAILED -> DOWNLOADING
  kInstallStarted,     // DOWNLOADED -> INSTALLING
  kInstallRefused,     // DOWNLOADED -> INSTALL_FAILED (no room, or no way to install)
  kInstalled,          // INSTALLING -> INSTALLED
  kInstallFailed,      // INSTALLING -> INSTALL_FAILED
  kInstallRetried,     // INSTALL_FAILED -> DOWNLOADED
  kSkipped,            // DOWNLOAD_FAILED or INSTALL_FAILED -> SKIPPED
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

  InstallerStatus Status() const { return status_; }
  // The one way a status changes: true when `change` applies to the current status; otherwise the
  // move is refused (a late or repeated event), logged as a WARNING, and nothing changes.
  bool Move(StatusChange change);

 private:
  InstallerStatus status_ = InstallerStatus::PARSED;
};

}  // namespace Orvane
