#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Orvane::App {

// Wakes a sleeping loop thread: each notify() counts one generation; deactivate() ends every wait
// for good. Safe for concurrent use; its mutex is a leaf.
class WakeSignal {
 public:
  std::uint64_t generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
  }
  bool active() const {
    std::lock_guard lock(mutex_);
    return active_;
  }
  void notify() {
    std::lock_guard lock(mutex_);
    ++generation_;
    changed_.notify_all();
  }
  void deactivate() {
    std::lock_guard lock(mutex_);
    active_ = false;
    changed_.notify_all();
  }
  // Waits until a generation after `seen` or deactivation; false when deactivated.
  bool waitForChange(std::uint64_t seen) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !active_ || generation_ != seen; });
    return active_;
  }
  // The same, but at most `limit`.
  bool waitForChange(std::uint64_t seen, std::chrono::steady_clock::duration limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return !active_ || generation_ != seen; });
    return active_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t generation_ = 0;
  bool active_ = true;
};

}  // namespace Orvane::App
