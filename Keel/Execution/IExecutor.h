#pragma once

#include "Keel/Execution/ITaskQueue.h"

namespace Orvane::Core {

// Drains a task queue on threads of its own. Safe for concurrent use: calls of execQueue on one
// executor are serialised, and abort may come from any thread but the executor's own tasks.
class IExecutor {
 public:
  virtual ~IExecutor() = default;
  // Blocks while the queue's tasks run, until the queue stays empty or abort is called; true when
  // at least one task ran in this call. A task that throws is reported and the run goes on; the
  // queue is not owned and keeps whatever did not run.
  virtual bool execQueue(ITaskQueue& queue) = 0;
  // Stops the executor for good: no task starts afterwards, and the call returns once no execQueue
  // call is running. Calling it from one of the executor's own tasks deadlocks.
  virtual void abort() = 0;
};

}  // namespace Orvane::Core
