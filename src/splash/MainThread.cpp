/*
 * Hands work from other threads to the thread that constructed the object. RunSync and Post queue
 * a Pending and wake the loop, whose Drain starts the tasks in queue order; a RunSync caller
 * blocks on the promise until its task has run or Close has dropped it. One mutex guards the
 * queue, the state and the stop flags, and is released while a task runs. Once Closed, the state
 * does not change again.
 */
#include "src/splash/MainThread.h"

#include <glog/logging.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace Orvane {

namespace {

// One task on its way to the main thread; its result travels back through the promise.
struct Pending {
  IMainThread::Task task;
  std::promise<bool> done;
};

}  // namespace

class MainThread::Impl {
 public:
  explicit Impl(Loop loop) : loop_(std::move(loop)) {
    if (!loop_.run) {
      loop_.run = [this] { RunOwnLoop(); };
      loop_.exit = [this] {
        std::lock_guard lock(mutex_);
        ownLoopExit_ = true;
        ownLoopWake_.notify_all();
      };
      // The drain argument is ignored because RunOwnLoop calls Drain itself when it finds the
      // queue filled.
      loop_.wake = [this](const Task&) {
        std::lock_guard lock(mutex_);
        ownLoopWake_.notify_all();
      };
    }
  }

  ~Impl() { Close(); }

  bool IsMainThread() const { return std::this_thread::get_id() == mainId_; }

  bool RunSync(Task task) {
    // Queueing here would deadlock: the thread that drains the queue would be the one waiting.
    if (IsMainThread()) return Execute(task);
    auto pending = std::make_shared<Pending>();
    pending->task = std::move(task);
    auto result = pending->done.get_future();
    if (!Enqueue(std::move(pending))) return false;
    return result.get();
  }

  void Post(Task task) {
    if (IsMainThread()) {
      Execute(task);
      return;
    }
    auto pending = std::make_shared<Pending>();
    pending->task = std::move(task);
    Enqueue(std::move(pending));
  }

  void RunLoop() {
    {
      std::lock_guard lock(mutex_);
      if (state_ == State::Closed) return;
      state_ = State::Running;
    }
    Drain();
    // A stop taken by the tasks above came before the loop: a toolkit forgets an exit asked of a
    // loop that is not running yet, so the loop must not start.
    bool run = false;
    {
      std::lock_guard lock(mutex_);
      run = !stopRequested_;
    }
    if (run) {
      try {
        loop_.run();
      } catch (...) {
        // Closed whatever ends the loop: the main thread waits for threads that may be in RunSync.
        Close();
        throw;
      }
    }
    Close();
  }

  void RequestStop() {
    {
      std::lock_guard lock(mutex_);
      stopRequested_ = true;
      if (state_ != State::Running) return;
    }
    // The lock has ended by now, since Enqueue and the own loop's exit take the same non-recursive
    // mutex.
    RunSync([this] { loop_.exit(); });
  }

  void SetFailureHandler(std::function<void(std::exception_ptr)> handler) {
    failureHandler_ = std::move(handler);
  }

  // Also runs tasks queued meanwhile, so a later wake-up may find nothing left to do.
  void Drain() {
    for (;;) {
      std::shared_ptr<Pending> next;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      // Execute turns an exception into false, so the promise is fulfilled for a failing task too.
      next->done.set_value(Execute(next->task));
    }
  }

 private:
  enum class State { Idle, Running, Closed };

  bool Enqueue(std::shared_ptr<Pending> pending) {
    {
      std::lock_guard lock(mutex_);
      // Checked under the same lock as the push: a task is either refused or in the queue for
      // Close to release.
      if (state_ == State::Closed) return false;
      queue_.push_back(std::move(pending));
    }
    loop_.wake([this] { Drain(); });
    return true;
  }

  bool Execute(const Task& task) {
    try {
      task();
      return true;
    } catch (...) {
      ReportFailure(std::current_exception());
      return false;
    }
  }

  void ReportFailure(std::exception_ptr failure) {
    if (!failureHandler_) {
      LOG(ERROR) << "Main-thread task failed with no failure handler set";
      return;
    }
    try {
      failureHandler_(failure);
    } catch (const std::exception& e) {
      LOG(ERROR) << "Main-thread failure handler failed: " << e.what();
    } catch (...) {
      LOG(ERROR) << "Main-thread failure handler failed";
    }
  }

  // Ends the dispatcher for good: later calls return at once and every queued waiter is released.
  void Close() {
    std::deque<std::shared_ptr<Pending>> dropped;
    {
      std::lock_guard lock(mutex_);
      state_ = State::Closed;
      // The swap leaves the queue empty, so the destructor's second Close cannot fulfil a promise
      // twice.
      dropped.swap(queue_);
    }
    for (auto& pending : dropped) pending->done.set_value(false);
  }

  void RunOwnLoop() {
    std::unique_lock lock(mutex_);
    while (!ownLoopExit_) {
      // The predicate looks at the queue itself, so work queued before the wait begins is not
      // missed.
      ownLoopWake_.wait(lock, [this] { return ownLoopExit_ || !queue_.empty(); });
      if (ownLoopExit_) break;
      lock.unlock();
      Drain();
      lock.lock();
    }
  }

  const std::thread::id mainId_ = std::this_thread::get_id();
  Loop loop_;
  // Not guarded by the mutex: Execute reads it on the main thread.
  std::function<void(std::exception_ptr)> failureHandler_;
  std::mutex mutex_;
  std::deque<std::shared_ptr<Pending>> queue_;
  State state_ = State::Idle;
  bool stopRequested_ = false;
  std::condition_variable ownLoopWake_;
  bool ownLoopExit_ = false;
};

MainThread::MainThread() : MainThread(Loop{}) {}
MainThread::MainThread(Loop loop) : impl_(std::make_unique<Impl>(std::move(loop))) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
MainThread::~MainThread() = default;

bool MainThread::IsMainThread() const { return impl_->IsMainThread(); }
bool MainThread::RunSync(Task task) { return impl_->RunSync(std::move(task)); }
void MainThread::Post(Task task) { impl_->Post(std::move(task)); }
void MainThread::RunLoop() { impl_->RunLoop(); }
void MainThread::RequestStop() { impl_->RequestStop(); }
void MainThread::SetFailureHandler(std::function<void(std::exception_ptr)> handler) {
  impl_->SetFailureHandler(std::move(handler));
}

}  // namespace Orvane
