#include "src/install/AbstractInstallerExecutor.h"

#include <glog/logging.h>
#include <signal.h>
#include <sys/wait.h>

#include <system_error>
#include <thread>

#include "platform/crash/TrackException.h"

namespace Orvane {

namespace {

constexpr std::chrono::milliseconds kStopCheckInterval{20};

// The group first; a process that is no group leader (setpgid failed) still gets the signal.
void SignalGroup(pid_t leader, int signal) {
  if (::kill(-leader, signal) != 0) ::kill(leader, signal);
}

ProcessState StateOfExitCode(int code) {
  if (code >= ProcessState::NO_RESULT && code <= ProcessState::SUCCESS_ALT) {
    return static_cast<ProcessState>(code);
  }
  return ProcessState::UNKNOWN_ERROR;
}

// Runs `call`, logging and reporting what it throws: the waiting thread must reach its result, and
// the script must be watched whatever the observer does.
template <typename Call>
void Guarded(const char* what, const Call& call) {
  try {
    call();
  } catch (...) {
    Core::ReportCurrentException(what);
  }
}

}  // namespace

AbstractInstallerExecutor::AbstractInstallerExecutor(IInstallerExecutorObserver& observer,
                                                     const std::string& name,
                                                     const std::vector<std::string>& args,
                                                     Limits limits)
    : observer_(observer), name_(name), args_(args), limits_(limits) {}

AbstractInstallerExecutor::~AbstractInstallerExecutor() { StopAndJoin(); }

void AbstractInstallerExecutor::Execute() {
  // A second run must not share the process and pipe with the first one's waiting thread.
  if (waiter_.valid()) waiter_.wait();
  state_ = ProcessState::NO_RESULT;
  {
    std::lock_guard lock(processMutex_);
    // A moved-in pipe would not close the one it replaces: close it first.
    output_.pipe().close();
    output_.pipe() = boost::process::pipe();
    output_.clear();
    process_ = StartProcess(args_, output_);
  }
  Guarded("OnProcessStarted", [this] { observer_.OnProcessStarted(name_); });
  try {
    // What the waiting thread throws would otherwise lie unseen in the future.
    waiter_ = std::async(std::launch::async,
                         [this] { Guarded("InstallerObserve", [this] { InstallerObserve(); }); });
  } catch (const std::system_error&) {
    Stop();
    throw;
  }
}

ProcessState AbstractInstallerExecutor::GetState() const { return state_.load(); }

void AbstractInstallerExecutor::Stop() {
  std::lock_guard lock(processMutex_);
  TerminateLocked();
}

void AbstractInstallerExecutor::StopAndJoin() {
  Stop();
  if (waiter_.valid()) waiter_.wait();
}

bool AbstractInstallerExecutor::IsRunning(boost::process::child& process) {
  std::lock_guard lock(processMutex_);
  std::error_code error;
  return process.running(error);
}

void AbstractInstallerExecutor::InstallerObserve() {
  bool started = false;
  {
    std::lock_guard lock(processMutex_);
    started = process_.valid();
  }
  if (!started) {
    LOG(INFO) << "Failed to start installer";
  } else {
    // A script still running after a failed wait is ended like one past the time limit.
    Guarded("WaitInstaller", [this] { WaitInstaller(output_, process_, name_); });
    std::lock_guard lock(processMutex_);
    if (IsRunning(process_)) {
      TerminateLocked();
      LOG(INFO) << name_ << ": process interrupted by timeout";
    } else {
      RecordExitLocked();
    }
  }
  Guarded("OnProcessFinished", [this] { observer_.OnProcessFinished(name_, state_.load()); });
}

void AbstractInstallerExecutor::TerminateLocked() {
  if (!IsRunning(process_)) return;
  // Not reaped yet, so the group still carries this process's id.
  const pid_t leader = process_.id();
  SignalGroup(leader, SIGTERM);
  const auto graceEnd = std::chrono::steady_clock::now() + limits_.stopGrace;
  while (IsRunning(process_) && std::chrono::steady_clock::now() < graceEnd) {
    std::this_thread::sleep_for(kStopCheckInterval);
  }
  if (IsRunning(process_)) {
    SignalGroup(leader, SIGKILL);
    std::error_code error;
    process_.wait(error);
  }
}

void AbstractInstallerExecutor::RecordExitLocked() {
  const int status = process_.native_exit_code();
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    state_ = StateOfExitCode(code);
    LOG(INFO) << name_ << ": process finished with exit code = " << code
              << ", exit state = " << static_cast<int>(state_.load());
    return;
  }
  // A signal number is no exit code: a killed script never counts as installed.
  state_ = ProcessState::UNKNOWN_ERROR;
  if (WIFSIGNALED(status)) {
    LOG(INFO) << name_ << ": process ended by signal " << WTERMSIG(status)
              << ", exit state = " << static_cast<int>(state_.load());
  } else {
    LOG(INFO) << name_ << ": process ended without an exit status, exit state = "
              << static_cast<int>(state_.load());
  }
}

}  // namespace Orvane
