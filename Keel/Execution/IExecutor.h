#pragma once

#include "Keel/Execution/ITaskQueue.h"

namespace Orvane::Core {

// Drains a task queue.
class IExecutor {
 public:
  virtual ~IExecutor() = default;
  // Runs the queue's tasks until it stays empty; true when at least one task ran in this call.
  virtual bool execQueue(ITaskQueue& queue) = 0;
  // Stops the executor for good: no task starts afterwards.
  virtual void abort() = 0;
};

}  // namespace Orvane::Core
