#pragma once

#include <atomic>
#include <boost/process/child.hpp>
#include <boost/process/pipe.hpp>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "src/install/IInstallerExecutor.h"

namespace Orvane {

// The platform-independent half of an install script runner: starts the script through
// StartProcess, tells the observer, and watches it on a waiting thread of its own (WaitInstaller)
// until it ends or the time limit passes. Every use of the child process happens under one mutex,
// so it is reaped once and never signalled after that. A script that is stopped (time limit, Stop)
// is ended with its process group: SIGTERM, then SIGKILL after a grace period.
class AbstractInstallerExecutor : public IInstallerExecutor {
 public:
  struct Limits {
    std::chrono::milliseconds timeLimit{std::chrono::seconds(600)};
    // How often a script whose output has ended is checked again.
    std::chrono::milliseconds pollInterval{100};
    // How long a stopped script may take to end on SIGTERM before its group gets SIGKILL.
    std::chrono::milliseconds stopGrace{std::chrono::seconds(3)};
  };

  // Stores copies; nothing is started. `args` holds the program (an absolute path) first.
  AbstractInstallerExecutor(IInstallerExecutorObserver& observer, const std::string& name,
                            const std::vector<std::string>& args, Limits limits);
  // Stops the script and joins the waiting thread (derived classes do so first, in their own
  // destructor, because the waiting thread calls their WaitInstaller).
  ~AbstractInstallerExecutor() override;
  AbstractInstallerExecutor(const AbstractInstallerExecutor&) = delete;
  AbstractInstallerExecutor& operator=(const AbstractInstallerExecutor&) = delete;

  // Caller's thread. Throws std::system_error (after stopping the script) when the waiting thread
  // cannot be started.
  void Execute() override;
  ProcessState GetState() const override;

  // Starts `args` with standard output and standard error in the pipe of `output`, in a process
  // group of its own. Returns an empty child (no process) when the start failed.
  virtual boost::process::child StartProcess(const std::vector<std::string>& args,
                                             boost::process::ipstream& output) = 0;
  // Waiting thread. Logs the output of `process` piece by piece and returns once it has ended or
  // the time limit has passed since the call. An exception is logged and reported; the script is
  // then treated as if the time limit had passed.
  virtual void WaitInstaller(boost::process::ipstream& output, boost::process::child& process,
                             const std::string& name) = 0;

  // Ends a script that still runs, with its process group; any thread. Waits for it to end.
  void Stop();

 protected:
  // Stop(), then waits for the waiting thread. Never call it on the waiting thread.
  void StopAndJoin();
  // Whether `process` still runs; reaps it once it has ended. Any thread.
  bool IsRunning(boost::process::child& process);
  const Limits& limits() const { return limits_; }

 private:
  // The waiting thread's body.
  void InstallerObserve();
  // REQUIRES: processMutex_ held.
  void TerminateLocked();
  void RecordExitLocked();

  std::atomic<ProcessState> state_{ProcessState::NO_RESULT};
  IInstallerExecutorObserver& observer_;
  const std::string name_;
  const std::vector<std::string> args_;
  boost::process::ipstream output_;
  boost::process::child process_;
  std::recursive_mutex processMutex_;
  std::future<void> waiter_;
  const Limits limits_;
};

}  // namespace Orvane
