#include "Keel/Execution/ParallelExecutor.h"

#include <atomic>
#include <boost/core/demangle.hpp>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <typeinfo>
#include <vector>

#include "platform/crash/TrackException.h"

namespace Orvane::Core {
namespace {

constexpr const char* kThreadStartFailed = "thread constructor failed";

std::thread StartThread(std::function<void()> body) { return std::thread(std::move(body)); }

[[noreturn]] void RethrowStartFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::system_error& e) {
    throw std::system_error(e.code(), kThreadStartFailed);
  }
}

}  // namespace

// Lock order: run mutex, then the queue's mutex, then the state mutex (handleChangedState is called
// with the queue's mutex held). Workers never hold the state mutex while calling into the queue.
class ParallelExecutor::Impl : public ITaskQueueEventHandler {
 public:
  Impl(unsigned long threadCount, ThreadStarter starter)
      : threads_(threadCount), starter_(std::move(starter)) {}

  bool run(ITaskQueue& queue) {
    std::lock_guard runLock(runMutex_);
    {
      std::lock_guard lock(stateMutex_);
      active_ = threads_.size();
      runStopped_ = false;
    }
    ranTask_ = false;
    queue.RegisterEventHandler(this);
    try {
      for (auto& thread : threads_) thread = starter_([this, &queue] { work(queue); });
    } catch (...) {
      stopRun();
      joinStarted();
      queue.UnregisterEventHandler(this);
      RethrowStartFailure(std::current_exception());
    }
    joinStarted();
    queue.UnregisterEventHandler(this);
    return ranTask_;
  }

  void abort() {
    aborted_.exchange(true);
    {
      // Taken so that a worker that has just read the flag and is about to wait cannot miss this.
      std::lock_guard lock(stateMutex_);
      wake_.notify_all();
    }
    std::lock_guard runLock(runMutex_);
  }

  void handleChangedState(State state) override {
    if (state != HasTasks) return;
    std::lock_guard lock(stateMutex_);
    generation_.fetch_add(1, std::memory_order_release);
    wake_.notify_all();
  }

 private:
  // Each worker starts counted as active. A worker that finds the queue empty waits until every
  // worker is idle (the run ends) or a task arrives after its own fetch; remembering the generation
  // seen before the fetch means a task added between the fetch and the wait is never slept on.
  // Once every worker was idle the run is over for all of them, even if a task has arrived since:
  // workers that have already left cannot be called back, and one that resumed alone would hold
  // every later task behind its own. Such a task waits in the queue for the next run.
  // Whether a task ran is kept per worker and published once as it leaves: a shared flag written
  // for every task would bounce its cache line between the workers.
  void work(ITaskQueue& queue) {
    bool ran = false;
    while (!stopped()) {
      const uint64_t seen = generation_.load(std::memory_order_acquire);
      if (runOne(queue)) {
        ran = true;
        continue;
      }
      std::unique_lock lock(stateMutex_);
      --active_;
      wake_.notify_all();
      wake_.wait(lock, [&] { return stopped() || active_ == 0 || newWork(seen); });
      if (stopped() || active_ == 0 || !newWork(seen)) break;
      ++active_;
    }
    if (ran) ranTask_ = true;
  }

  // True when a task was taken, whether or not it finished normally. A task's exception is
  // reported (TrackException logs it once) so that it never ends the worker or the process.
  static bool runOne(ITaskQueue& queue) {
    try {
      return queue.execOne();
    } catch (const std::exception& e) {
      TrackException(boost::core::demangle(typeid(e).name()), e.what());
    } catch (...) {
      TrackException("unknown", "a task threw something that is not a std::exception");
    }
    return true;
  }

  bool newWork(uint64_t seen) const { return generation_.load(std::memory_order_acquire) != seen; }

  bool stopped() const { return aborted_ || runStopped_; }

  void stopRun() {
    std::lock_guard lock(stateMutex_);
    runStopped_ = true;
    wake_.notify_all();
  }

  void joinStarted() {
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  std::vector<std::thread> threads_;
  ThreadStarter starter_;
  std::mutex runMutex_;  // held for the whole of one run

  std::mutex stateMutex_;
  std::condition_variable wake_;
  std::size_t active_ = 0;  // guarded by stateMutex_
  // Ends one run whose workers could not all start; written under stateMutex_.
  std::atomic<bool> runStopped_{false};
  std::atomic<uint64_t> generation_{0};  // bumped under stateMutex_ for every HasTasks

  std::atomic<bool> aborted_{false};  // sticky
  std::atomic<bool> ranTask_{false};
};

ParallelExecutor::ParallelExecutor(unsigned long threadCount)
    : ParallelExecutor(threadCount, StartThread) {}

ParallelExecutor::ParallelExecutor(unsigned long threadCount, ThreadStarter starter)
    : impl_(std::make_unique<Impl>(threadCount, std::move(starter))) {}

ParallelExecutor::~ParallelExecutor() { impl_->abort(); }

bool ParallelExecutor::execQueue(ITaskQueue& queue) { return impl_->run(queue); }

void ParallelExecutor::abort() { impl_->abort(); }

}  // namespace Orvane::Core
