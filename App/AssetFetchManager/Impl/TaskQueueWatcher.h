#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "App/AssetFetchManager/Impl/WakeSignal.h"
#include "Keel/Execution/ITaskQueue.h"

namespace Orvane::Core {

// Watches one download queue for the download manager: lets a thread wait until work arrives, and
// passes every arrival on to a wake signal shared by the manager's loop. Registers itself on the
// queue, which must outlive it, and unregisters on destruction. Safe for concurrent use; its mutex
// is a leaf (the queue calls handleChangedState with its own mutex held).
class TaskQueueWatcher : public ITaskQueueEventHandler {
 public:
  // `alsoWake` (may be null) is notified whenever work arrives.
  TaskQueueWatcher(ITaskQueue& queue, std::shared_ptr<App::WakeSignal> alsoWake)
      : queue_(queue), alsoWake_(std::move(alsoWake)) {
    queue_.RegisterEventHandler(this);
  }
  ~TaskQueueWatcher() override { queue_.UnregisterEventHandler(this); }
  TaskQueueWatcher(const TaskQueueWatcher&) = delete;
  TaskQueueWatcher& operator=(const TaskQueueWatcher&) = delete;

  void handleChangedState(State state) override {
    {
      std::lock_guard lock(mutex_);
      ++heard_.at(state);
      changed_.notify_all();
    }
    if (state == HasTasks && alsoWake_) alsoWake_->notify();
  }

  // How often the queue has reported `state` so far. Taken before a thread decides to wait, so
  // that a report that comes between that decision and the wait still ends the wait.
  std::uint64_t timesHeard(State state) const {
    std::lock_guard lock(mutex_);
    return heard_.at(state);
  }

  // Waits until the queue has reported `state` more than `heardBefore` times or the watcher is
  // inactive; with a positive `limit` at most that long (steady clock). Only a new report ends the
  // wait: the state the queue is in already does not.
  void waitForState(State state, std::chrono::milliseconds limit, std::uint64_t heardBefore) {
    std::unique_lock lock(mutex_);
    const auto done = [&] { return !active_ || heard_.at(state) > heardBefore; };
    if (limit.count() <= 0) {
      changed_.wait(lock, done);
    } else {
      changed_.wait_for(lock, limit, done);
    }
  }

  // Ends every wait, now and later.
  void deactivate() {
    std::lock_guard lock(mutex_);
    active_ = false;
    changed_.notify_all();
  }

 private:
  ITaskQueue& queue_;
  const std::shared_ptr<App::WakeSignal> alsoWake_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::array<std::uint64_t, 2> heard_{};  // by State
  bool active_ = true;
};

}  // namespace Orvane::Core
