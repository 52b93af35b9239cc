#pragma once

#include <functional>
#include <memory>

#include "Keel/Execution/ITaskQueue.h"

namespace Orvane::Core {

// The priority task queue. Handlers are kept by address (a pointer registered twice is kept once)
// and told of transitions under the queue's mutex, in ascending address order. Destroying the
// queue discards waiting tasks without running them and without any event.
class TaskQueue : public ITaskQueue {
 public:
  TaskQueue();
  ~TaskQueue() override;
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  void RegisterEventHandler(ITaskQueueEventHandler* handler) override;
  void UnregisterEventHandler(ITaskQueueEventHandler* handler) override;

  bool execOne() override;
  void addTask(std::function<void()> task, Priority priority) override;
  void prependTask(std::function<void()> task, Priority priority) override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::Core
