/*
 * Blocks waiters on a flag that open() sets for good.
 */
#include "src/installer/FirstWindowGate.h"

namespace Orvane {

void FirstWindowGate::open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  opened_.notify_all();
}

void FirstWindowGate::wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate handles spurious wakeups and a gate already open.
  opened_.wait_for(lock, limit, [this] { return open_; });
}

}  // namespace Orvane
