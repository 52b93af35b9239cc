/*
 * Keeps a product's status on its permitted path by looking up each requested change in one table
 * of moves. Move is the gate: it applies a listed move or logs the refusal and leaves the status
 * alone, so callers can use its result to discard late or repeated events.
 */
#include "src/logic/logic/InstallerItem.h"

#include <glog/logging.h>

#include <array>

#include "platform/networking/LogSafe.h"
#include "src/install/IInstallerExecutor.h"

namespace Orvane {
namespace {

// One row of the table; a change that is possible from two statuses has two rows.
struct AllowedMove {
  StatusChange change;
  InstallerStatus from;
  InstallerStatus to;
};

// A product's life: downloaded (again after a failure), installed (again after a failure), or
// left out after a failure. Everything else is an event that came too late or twice.
constexpr std::array<AllowedMove, 12> kMoves{{
    {StatusChange::kDownloadRequested, InstallerStatus::PARSED, InstallerStatus::DOWNLOADING},
    {StatusChange::kDownloadRunning, InstallerStatus::DOWNLOADING, InstallerStatus::DOWNLOADING},
    {StatusChange::kDownloaded, InstallerStatus::DOWNLOADING, InstallerStatus::DOWNLOADED},
    {StatusChange::kDownloadFailed, InstallerStatus::DOWNLOADING, InstallerStatus::DOWNLOAD_FAILED},
    {StatusChange::kDownloadRetried, InstallerStatus::DOWNLOAD_FAILED,
     InstallerStatus::DOWNLOADING},
    {StatusChange::kInstallStarted, InstallerStatus::DOWNLOADED, InstallerStatus::INSTALLING},
    {StatusChange::kInstallRefused, InstallerStatus::DOWNLOADED, InstallerStatus::INSTALL_FAILED},
    {StatusChange::kInstalled, InstallerStatus::INSTALLING, InstallerStatus::INSTALLED},
    {StatusChange::kInstallFailed, InstallerStatus::INSTALLING, InstallerStatus::INSTALL_FAILED},
    {StatusChange::kInstallRetried, InstallerStatus::INSTALL_FAILED, InstallerStatus::DOWNLOADED},
    {StatusChange::kSkipped, InstallerStatus::DOWNLOAD_FAILED, InstallerStatus::SKIPPED},
    {StatusChange::kSkipped, InstallerStatus::INSTALL_FAILED, InstallerStatus::SKIPPED},
}};

// Indexed by the numeric value of InstallerStatus, so the order here must follow the enum.
constexpr std::array<const char*, 9> kStatusNames{
    "PARSED",    "DOWNLOADING",    "DOWNLOADED", "DOWNLOAD_FAILED", "INSTALLING",
    "INSTALLED", "INSTALL_FAILED", "RESERVED",   "SKIPPED",
};

}  // namespace

// Value 3 gives "DOWNLOAD_FAILED". A negative value turns into a huge index and so ends as
// "UNKNOWN" too.
const char* StatusName(InstallerStatus status) {
  const auto index = static_cast<std::size_t>(status);
  return index < kStatusNames.size() ? kStatusNames[index] : "UNKNOWN";
}

// Skipping an INSTALLED product matches neither kSkipped row, so the log says from INSTALLED to
// SKIPPED and the result is false.
bool InstallerItem::Move(StatusChange change) {
  InstallerStatus to = status_;
  for (const auto& move : kMoves) {
    if (move.change != change) {
      continue;
    }
    if (move.from == status_) {
      status_ = move.to;
      return true;
    }
    // Remembered for the warning only; the search goes on, as a later row may fit.
    to = move.to;
  }
  LOG(WARNING) << "Refused to move " << Core::LogSafeText(id) << " from " << StatusName(status_)
               << " to " << StatusName(to);
  return false;
}

// Defaulted here and not in the header because destroying the executor pointer needs the complete
// IInstallerExecutor, which the header only declares.
InstallerItem::InstallerItem() = default;
InstallerItem::InstallerItem(InstallerItem&&) noexcept = default;
InstallerItem& InstallerItem::operator=(InstallerItem&&) noexcept = default;
InstallerItem::~InstallerItem() = default;

}  // namespace Orvane
