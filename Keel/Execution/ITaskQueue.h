#pragma once

#include <functional>

#include "Keel/Execution/ITaskQueueEventHandler.h"
#include "platform/base/EventPublisher.h"

namespace Orvane::Core {

// Parameterless tasks ordered by priority, the smallest value first (signed). Handlers hear state
// transitions only; they are not owned. Safe for concurrent use.
class ITaskQueue : public EventPublisher<ITaskQueueEventHandler> {
 public:
  enum Priority : int {};

  ~ITaskQueue() override = default;

  // Removes the next task and runs it on the calling thread, outside the queue's lock. False when
  // nothing was queued. An exception of the task leaves here; the task is gone either way.
  virtual bool execOne() = 0;
  // Appends the task behind the waiting tasks of its priority.
  virtual void addTask(std::function<void()> task, Priority priority) = 0;
  // Puts the task ahead of the waiting tasks of its priority.
  virtual void prependTask(std::function<void()> task, Priority priority) = 0;
};

}  // namespace Orvane::Core
