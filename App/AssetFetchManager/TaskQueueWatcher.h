#pragma once

#include <memory>

#include "App/AssetFetchManager/WakeSignal.h"
#include "Keel/Execution/ITaskQueue.h"

namespace Orvane::Core {

// Wakes the download manager's loop when work arrives in a queue that was empty. Registers itself
// on the queue, which must outlive it, and unregisters on destruction.
class TaskQueueWatcher : public ITaskQueueEventHandler {
 public:
  TaskQueueWatcher(ITaskQueue& queue, std::shared_ptr<App::WakeSignal> signal)
      : queue_(queue), signal_(std::move(signal)) {
    queue_.RegisterEventHandler(this);
  }
  ~TaskQueueWatcher() override { queue_.UnregisterEventHandler(this); }
  TaskQueueWatcher(const TaskQueueWatcher&) = delete;
  TaskQueueWatcher& operator=(const TaskQueueWatcher&) = delete;

  void handleChangedState(State state) override {
    if (state == HasTasks) signal_->notify();
  }

 private:
  ITaskQueue& queue_;
  const std::shared_ptr<App::WakeSignal> signal_;
};

}  // namespace Orvane::Core
