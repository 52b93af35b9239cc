#include "Keel/Execution/TaskQueue.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace Orvane::Core {
namespace {

// Lets a core that waits for a lock yield its pipeline without touching memory.
void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

class TaskQueue::Impl {
 public:
  // Tasks ahead of the front whose memory is fetched early: about one block of the deque.
  static constexpr std::size_t kPrefetchDistance = 16;

  enum class Placement { Back, Front };

  void insert(std::function<void()> task, Priority priority, Placement placement) {
    const auto lock = lockContended();
    auto& tasks = tasks_[priority];
    if (placement == Placement::Back) {
      tasks.push_back(std::move(task));
    } else {
      tasks.push_front(std::move(task));
    }
    const bool wasMarked = std::exchange(hasTasks_, true);
    if (!wasMarked) notify(ITaskQueueEventHandler::HasTasks);
  }

  // The next task, or an empty optional when every priority's list is empty.
  std::optional<std::function<void()>> take() {
    const auto lock = lockContended();
    for (auto& [priority, tasks] : tasks_) {
      if (tasks.empty()) continue;
      std::function<void()> task = std::move(tasks.front());
      tasks.pop_front();
      // Blocks of different priorities interleave in memory, which hides the sequence from the
      // processor's own prefetching: ask for the task a block ahead while this one is handed out.
      if (tasks.size() > kPrefetchDistance) __builtin_prefetch(&tasks[kPrefetchDistance]);
      return task;
    }
    const bool wasMarked = std::exchange(hasTasks_, false);
    if (wasMarked) notify(ITaskQueueEventHandler::Empty);
    return std::nullopt;
  }

  void add(ITaskQueueEventHandler* handler) {
    if (handler == nullptr) return;
    std::lock_guard lock(mutex_);
    handlers_.insert(handler);
  }

  void remove(ITaskQueueEventHandler* handler) {
    std::lock_guard lock(mutex_);
    handlers_.erase(handler);
  }

  void clear() {
    std::lock_guard lock(mutex_);
    tasks_.clear();
  }

 private:
  // Pauses between attempts, doubling up to the last, before sleeping on the mutex.
  static constexpr int kFirstBackoff = 16;
  static constexpr int kLastBackoff = 1024;

  // Workers fetch tiny tasks back to back. A waiter that sleeps in the kernel turns every later
  // unlock into a wake-up call, and one that retries at once takes the lock line away from the
  // thread using it; a waiter that backs off further after each failed attempt lets the holder run
  // on at full speed, and still gets the lock promptly when it is held only now and then.
  std::unique_lock<std::mutex> lockContended() {
    for (int pauses = kFirstBackoff; pauses <= kLastBackoff; pauses *= 2) {
      if (mutex_.try_lock()) return std::unique_lock(mutex_, std::adopt_lock);
      for (int i = 0; i < pauses; ++i) CpuRelax();
    }
    return std::unique_lock(mutex_);
  }

  // Requires mutex_ held.
  void notify(ITaskQueueEventHandler::State state) {
    for (ITaskQueueEventHandler* handler : handlers_) handler->handleChangedState(state);
  }

  std::mutex mutex_;
  // A deque per priority: tasks sit in blocks shared by many, not in a node of their own each.
  std::map<Priority, std::deque<std::function<void()>>> tasks_;
  bool hasTasks_ = false;
  std::set<ITaskQueueEventHandler*> handlers_;
};

TaskQueue::TaskQueue() : impl_(std::make_unique<Impl>()) {}

TaskQueue::~TaskQueue() { impl_->clear(); }

void TaskQueue::RegisterEventHandler(ITaskQueueEventHandler* handler) { impl_->add(handler); }

void TaskQueue::UnregisterEventHandler(ITaskQueueEventHandler* handler) { impl_->remove(handler); }

bool TaskQueue::execOne() {
  auto task = impl_->take();
  if (!task) return false;
  (*task)();
  return true;
}

void TaskQueue::addTask(std::function<void()> task, Priority priority) {
  impl_->insert(std::move(task), priority, Impl::Placement::Back);
}

void TaskQueue::prependTask(std::function<void()> task, Priority priority) {
  impl_->insert(std::move(task), priority, Impl::Placement::Front);
}

}  // namespace Orvane::Core
