#pragma once

namespace Orvane::Core {

// Hears a task queue go from known-empty to having work and back. Called on the thread that caused
// the change, with the queue's mutex held: a handler must not call back into the same queue.
class ITaskQueueEventHandler {
 public:
  enum State {
    Empty = 0,     // a fetch found the queue empty
    HasTasks = 1,  // a task was added while the queue was marked empty
  };

  virtual ~ITaskQueueEventHandler() = default;
  virtual void handleChangedState(State state) = 0;
};

}  // namespace Orvane::Core
