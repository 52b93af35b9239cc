#pragma once

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "src/install/IInstallerExecutorObserver.h"
#include "tests/support/Eventually.h"
#include "tests/support/ProcStat.h"

namespace Orvane::Test {

// Records the runner's callbacks and the threads they came on. Safe for concurrent use.
class RecordingObserver final : public IInstallerExecutorObserver {
 public:
  struct Call {
    std::string name;
    ProcessState state = ProcessState::NO_RESULT;
    std::thread::id thread;
  };

  // When set, OnProcessStarted throws after recording the call.
  bool throwOnStart = false;

  void OnProcessStarted(const std::string& name) override {
    {
      std::lock_guard lock(mutex_);
      started_.push_back({name, ProcessState::NO_RESULT, std::this_thread::get_id()});
    }
    if (throwOnStart) throw std::runtime_error("no locale for you");
  }

  void OnProcessFinished(const std::string& name, ProcessState state) override {
    finished_.change([&](std::vector<Call>& finished) {
      finished.push_back({name, state, std::this_thread::get_id()});
    });
  }

  std::vector<Call> started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }
  std::vector<Call> finished() const { return finished_.get(); }

  // Waits until `count` results have arrived; the results so far when the deadline passes first.
  std::vector<Call> waitForFinished(std::size_t count = 1) {
    finished_.waitUntil(
        [&](const std::vector<Call>& finished) { return finished.size() >= count; });
    return finished_.get();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> started_;
  Watched<std::vector<Call>> finished_;
};

// Whether `pid` has ended: no such process, or only its zombie is left for its parent to reap.
inline bool ProcessEnded(pid_t pid) {
  const auto state = SchedulerState(pid);
  return !state || *state == 'Z';
}

// The first line of the file at `path` as a process id; 0 when there is none.
inline pid_t ReadPid(const std::filesystem::path& path) {
  std::ifstream in(path);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

}  // namespace Orvane::Test
