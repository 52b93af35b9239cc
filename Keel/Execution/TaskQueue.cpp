#include "Keel/Execution/TaskQueue.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace Orvane::Core {

class TaskQueue::Impl {
 public:
  // Tasks ahead of the front whose memory is fetched early: about one block of the deque.
  static constexpr std::size_t kPrefetchDistance = 16;

  enum class Placement { Back, Front };

  void insert(std::function<void()> task, Priority priority, Placement placement) {
    std::lock_guard lock(mutex_);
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
    std::lock_guard lock(mutex_);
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
