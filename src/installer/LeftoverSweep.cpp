#include "src/installer/LeftoverSweep.h"

#include <glog/logging.h>

#include <system_error>

#include "src/install/IInstallerExecutor.h"
#include "src/utils/TempDir.h"

namespace Orvane {

LeftoverSweep::~LeftoverSweep() {
  // Waits for a start in progress on another thread, and keeps a later one from starting.
  std::call_once(started_, [] {});
  if (thread_.joinable()) thread_.join();
}

void LeftoverSweep::start() noexcept {
  std::call_once(started_, [this] {
    try {
      thread_ = std::thread([] {
        Util::RemoveAbandonedTempDirs();
        RemoveEndedInstallEnvironments();
      });
    } catch (const std::system_error& e) {
      LOG(WARNING) << "Leftovers of earlier installers are not removed: " << e.what();
    }
  });
}

}  // namespace Orvane
