#pragma once

#include <mutex>
#include <thread>

namespace Orvane {

// Removes what installers that are no longer running left behind (Util::RemoveAbandonedTempDirs,
// RemoveEndedInstallEnvironments) on a thread of its own, so that nothing waits for it. The
// destructor joins the thread.
class LeftoverSweep {
 public:
  LeftoverSweep() = default;
  ~LeftoverSweep();
  LeftoverSweep(const LeftoverSweep&) = delete;
  LeftoverSweep& operator=(const LeftoverSweep&) = delete;

  // Starts the sweep; later calls do nothing. Never throws: a thread that cannot start leaves the
  // leftovers to the next run (logged). Any thread.
  void start() noexcept;

 private:
  std::once_flag started_;
  std::thread thread_;
};

}  // namespace Orvane
