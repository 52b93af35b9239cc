#pragma once

#include <chrono>
#include <thread>

namespace Orvane::Test {

// How long a test waits for something that must happen: generous, so that it only turns a hang
// into a failure and never fails a correct test on a slow machine.
inline constexpr std::chrono::seconds kEventuallyDeadline{60};

// Checks `condition` until it holds or `deadline` has passed, and returns its last result. For
// states that no one signals (a file, another process, a thread's scheduler state); where the
// code under test notifies, wait on that instead.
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

}  // namespace Orvane::Test
