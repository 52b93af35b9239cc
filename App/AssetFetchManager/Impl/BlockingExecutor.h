#pragma once

#include <atomic>

#include "Keel/Execution/IExecutor.h"

namespace Orvane::Core {

// Runs a queue's tasks one at a time on the calling thread. abort() only stops further tasks; it
// does not wait for the running one.
class BlockingExecutor : public IExecutor {
 public:
  bool execQueue(ITaskQueue& queue) override {
    if (aborted_ || !queue.execOne()) return false;
    while (!aborted_ && queue.execOne()) {
    }
    return true;
  }
  void abort() override { aborted_ = true; }

 private:
  std::atomic<bool> aborted_{false};
};

}  // namespace Orvane::Core
