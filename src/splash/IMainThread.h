#pragma once

#include <functional>

namespace Orvane {

// The splash window's main thread: it runs the toolkit's loop and every window operation. Other
// threads hand work to it as tasks. Safe for concurrent use unless a method says otherwise.
//
// Waiting goes one way: other threads may wait for the main thread (RunSync), so the main thread
// must never wait for a thread that may be inside RunSync, nor for a lock that such a thread holds
// while it calls RunSync, until the dispatcher is closed (RunLoop has returned or thrown): from
// then on RunSync returns false at once.
class IMainThread {
 public:
  using Task = std::function<void()>;

  virtual ~IMainThread() = default;

  // True on the thread that created the dispatcher.
  virtual bool IsMainThread() const = 0;

  // Runs the task on the main thread and waits for it. On the main thread it runs at once, inside
  // the call. Returns false without waiting when the loop has ended (or was stopped before it ran),
  // and false when the loop ends before the task could run or when the task throws (the failure
  // goes to the failure handler). No lock is held while waiting.
  virtual bool RunSync(Task task) = 0;

  // Runs the task on the main thread later, or at once when called on it; never waits. Dropped when
  // the loop has ended.
  virtual void Post(Task task) = 0;

  // Main thread only. Runs the tasks already queued, then the loop until RequestStop; returns after
  // those tasks when a stop was requested before. When it returns, or the toolkit's loop throws
  // (passed on), the dispatcher is closed: queued tasks are dropped and their waiters released with
  // false.
  virtual void RunLoop() = 0;

  // Ends the loop (or makes the next RunLoop return at once); waits until the main thread has taken
  // the request when the loop is running.
  virtual void RequestStop() = 0;

  // Receives every exception thrown by a task, on the main thread. Set it before the loop runs.
  virtual void SetFailureHandler(std::function<void(std::exception_ptr)> handler) = 0;
};

}  // namespace Orvane
