#pragma once

#include <functional>
#include <mutex>
#include <thread>

namespace Orvane {

// Removes what installers that are no longer running left behind (Util::RemoveAbandonedTempDirs,
// RemoveEndedInstallEnvironments) on a thread of its own, so that nothing waits for it. Whatever
// the sweep throws stops at the thread's top frame: logged and reported with
// Core::ReportCurrentException, and the process goes on. The destructor joins the thread.
class LeftoverSweep {
 public:
  LeftoverSweep();
  // Runs `sweep` instead of the removals above (tests).
  explicit LeftoverSweep(std::function<void()> sweep);
  ~LeftoverSweep();
  LeftoverSweep(const LeftoverSweep&) = delete;
  LeftoverSweep& operator=(const LeftoverSweep&) = delete;

  // Starts the sweep; later calls do nothing. Never throws: a thread that cannot start leaves the
  // leftovers to the next run (logged). Any thread.
  void start() noexcept;

 private:
  const std::function<void()> sweep_;
  std::once_flag started_;
  std::thread thread_;
};

}  // namespace Orvane
