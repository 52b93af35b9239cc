#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "Keel/Execution/IExecutor.h"

namespace Orvane::Core {

// Drains a queue on threadCount worker threads that are started and joined by every execQueue
// call. Calls of execQueue on one executor are serialised. A task that throws is logged and
// reported on its worker, and the run goes on.
class ParallelExecutor : public IExecutor {
 public:
  // Starts one worker thread running the given function; throws std::system_error when it cannot.
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;

  explicit ParallelExecutor(unsigned long threadCount);
  // For tests that must make a thread fail to start.
  ParallelExecutor(unsigned long threadCount, ThreadStarter starter);
  // Does what abort does.
  ~ParallelExecutor() override;
  ParallelExecutor(const ParallelExecutor&) = delete;
  ParallelExecutor& operator=(const ParallelExecutor&) = delete;

  // Blocks until every worker has found the queue empty with no new task in between, or until
  // abort. When a worker cannot be started, the workers already started are stopped and joined and
  // std::system_error "thread constructor failed" is thrown; the queue keeps its remaining tasks.
  bool execQueue(ITaskQueue& queue) override;
  // Returns once no execQueue call is running. Must not be called from one of this executor's
  // tasks (it would wait for itself).
  void abort() override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::Core
