#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

// Waiting in tests: for a condition that holds sooner or later, with one generous deadline.
namespace Orvane::Test {

// How long a test waits for something that must happen: generous, so that it only turns a hang
// into a failure and never fails a correct test on a slow machine.
inline constexpr std::chrono::seconds kEventuallyDeadline{60};

// Checks `condition` until it holds or `deadline` has passed, and returns its last result. For
// states that no one signals (a file, another process, a thread's scheduler state); where the
// code under test calls back, record into a Watched instead.
template <typename Condition>
bool Eventually(Condition&& condition,
                std::chrono::steady_clock::duration deadline = kEventuallyDeadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A value that other threads change and a test waits on. Safe for concurrent use; `change` and
// `condition` run under its lock and must not call back into it.
template <typename T>
class Watched {
 public:
  Watched() = default;
  explicit Watched(T initial) : value_(std::move(initial)) {}
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;

  // Applies `change` to the value, then wakes the waiters.
  template <typename Change>
  void change(Change&& change) {
    {
      std::lock_guard lock(mutex_);
      change(value_);
    }
    changed_.notify_all();
  }

  // Waits until `condition(value)` holds or `deadline` has passed; whether it holds.
  template <typename Condition>
  bool waitUntil(Condition&& condition,
                 std::chrono::steady_clock::duration deadline = kEventuallyDeadline) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return condition(std::as_const(value_)); });
  }

  // A copy of the value as it is now.
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  T value_{};
};

}  // namespace Orvane::Test
