/*
 * Runs a cleanup function at most once on a background thread. start() and the destructor share
 * one once_flag, so whichever comes first decides whether a thread is ever made.
 */
#include "src/installer/LeftoverSweep.h"

#include <glog/logging.h>

#include <system_error>

#include "platform/crash/TrackException.h"
#include "src/install/IInstallerExecutor.h"
#include "src/utils/TempDir.h"

namespace Orvane {

LeftoverSweep::LeftoverSweep()
    : LeftoverSweep([] {
        Util::RemoveAbandonedTempDirs();
        RemoveEndedInstallEnvironments();
      }) {}

LeftoverSweep::LeftoverSweep(std::function<void()> sweep) : sweep_(std::move(sweep)) {}

LeftoverSweep::~LeftoverSweep() {
  // Waits for a start in progress on another thread, and keeps a later one from starting.
  std::call_once(started_, [] {});
  // Not joinable when no thread was made; destroying a joinable one would call std::terminate.
  if (thread_.joinable()) thread_.join();
}

void LeftoverSweep::start() noexcept {
  std::call_once(started_, [this] {
    try {
      thread_ = std::thread([this] {
        try {
          sweep_();
        } catch (...) {
          Core::ReportCurrentException("Removing the leftovers of earlier installers");
        }
      });
    } catch (const std::system_error& e) {
      // Caught inside call_once, so the flag counts as used and no later start() tries again.
      LOG(WARNING) << "Leftovers of earlier installers are not removed: " << e.what();
    }
  });
}

}  // namespace Orvane
