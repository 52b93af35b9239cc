#pragma once

#include "Keel/Execution/ITaskQueue.h"

namespace Orvane::Core {

// A "queue" that runs each task at once on the adding thread (priority and order ignored); an
// empty task throws std::bad_function_call. Nothing is ever waiting, so it has no events.
class TaskQueueImmediate : public ITaskQueue {
 public:
  void RegisterEventHandler(ITaskQueueEventHandler*) override {}
  void UnregisterEventHandler(ITaskQueueEventHandler*) override {}
  bool execOne() override { return false; }
  void addTask(std::function<void()> task, Priority) override { task(); }
  void prependTask(std::function<void()> task, Priority) override { task(); }
};

}  // namespace Orvane::Core
