#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace Orvane::Tracking::Instant {

// How the scheduler waits out a back-off: the default waits on its condition variable; tests
// record the asked durations and return at once.
class IWaiter {
 public:
  virtual ~IWaiter() = default;
  // Waits `duration` with `lock` held on entry and exit, or less once `stopRequested` is true.
  // Returns stopRequested().
  virtual bool wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                    std::chrono::milliseconds duration,
                    const std::function<bool()>& stopRequested) = 0;
};

class ConditionWaiter final : public IWaiter {
 public:
  bool wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
            std::chrono::milliseconds duration,
            const std::function<bool()>& stopRequested) override {
    return condition.wait_for(lock, duration, stopRequested);
  }
};

}  // namespace Orvane::Tracking::Instant
