/*
 * Turns a state change into notifications in two steps: decide under the lock, deliver after it. A
 * setter edits the state with the mutex held, asks each subscriber's notifier whether the change
 * is news, and collects a task for those that must hear it. With that lock still held the change
 * climbs to the parents, which recombine their children's states and add tasks to the same list.
 * Once the locks are released the tasks go to the notification queue, where each locks again to
 * find its subscriber and drop stale news.
 */
#include "App/AssetFetchManager/Impl/ActiveState.h"

#include <glog/logging.h>

#include <algorithm>

#include "App/AssetFetchManager/Impl/GuardedTrace.h"
#include "platform/crash/TrackException.h"

namespace Orvane::App {
namespace {

using Status = IRemoteResource::DownloadStatus;
using Error = IRemoteResource::DownloadError;

constexpr Core::ITaskQueue::Priority kNotificationPriority{2};

enum class Action { None, Status, Progress };

bool hasProgress(Status status) {
  return status == Status::Downloading || status == Status::TryAgain;
}

// The order of the checks is the precedence: one failed child marks the whole bundle, and a
// retrying one outranks those still downloading. Children {Available, None} give Downloading,
// since part of the work is done. An empty map would count as Available, so the caller returns
// before that.
Status combinedStatus(const std::map<ActiveState*, IRemoteResource::State>& children) {
  const auto any = [&](Status wanted) {
    return std::any_of(children.begin(), children.end(),
                       [&](const auto& child) { return child.second.status == wanted; });
  };
  const bool allAvailable = std::all_of(children.begin(), children.end(), [](const auto& child) {
    return child.second.status == Status::Available;
  });
  if (allAvailable) return Status::Available;
  if (any(Status::Error)) return Status::Error;
  if (any(Status::TryAgain)) return Status::TryAgain;
  if (any(Status::Downloading) || any(Status::Available)) return Status::Downloading;
  return Status::None;
}

// {None, Corrupted, Cancelled} gives Cancelled, the first match in the preference list; errors
// outside the list become GeneralError.
Error combinedError(const std::map<ActiveState*, IRemoteResource::State>& children) {
  const auto any = [&](Error wanted) {
    return std::any_of(children.begin(), children.end(),
                       [&](const auto& child) { return child.second.error == wanted; });
  };
  const bool noError = std::all_of(children.begin(), children.end(), [](const auto& child) {
    return child.second.error == Error::None;
  });
  if (noError) return Error::None;
  for (Error preferred : {Error::Cancelled, Error::InternetConnectionLost, Error::Corrupted}) {
    if (any(preferred)) return preferred;
  }
  return Error::GeneralError;
}

}  // namespace

struct ActiveState::Notifier {
  Callback callback;
  IRemoteResource::NotificationParams params;
  bool notified = false;
  State last;
  // Numbers of the last decided and the last delivered notification: a notification decided
  // before one that was already delivered is stale and dropped.
  std::uint64_t decided = 0;
  std::uint64_t delivered = 0;

  Action checkForAction(const State& state) {
    // A status the subscriber did not ask for leaves `last` as it was, so Downloading, an unwanted
    // Error and Downloading again are judged as one unbroken Downloading.
    if (params.statuses.count(state.status) == 0) return Action::None;
    Action action = Action::Status;
    if (notified && state.status == last.status) {
      // Measured from the last reported progress, so small steps add up: after 0.5 with a step of
      // 0.25, 0.7 stays silent and 0.75 is reported.
      const bool rose = state.progress - last.progress >= params.minProgressStep;
      if (!(hasProgress(state.status) && params.notifyProgress && rose)) return Action::None;
      action = Action::Progress;
    }
    notified = true;
    last = state;
    ++decided;
    return action;
  }
};

ActiveState::ActiveState(IEventTracer::TraceRecord record,
                         std::shared_ptr<Core::ITaskQueue> notificationQueue,
                         std::shared_ptr<IEventTracer> tracer)
    : record_(std::move(record)),
      notificationQueue_(std::move(notificationQueue)),
      tracer_(std::move(tracer)) {
  record_.state = nullptr;
}

ActiveState::~ActiveState() = default;

template <typename Change>
void ActiveState::change(Change&& mutate) {
  TaskList tasks;
  {
    std::lock_guard lock(mutex_);
    mutate(state_);
    checkUnguarded(tasks);
  }
  // Sent only after the lock is gone: deliver takes mutex_ again, so a queue that runs tasks at
  // once would deadlock under it.
  send(tasks);
}

void ActiveState::setProgress(std::uint64_t downloaded, std::uint64_t total) {
  change([&](State& state) {
    state.status = Status::Downloading;
    state.error = Error::None;
    state.networkError = Networking::Error{};
    if (total > 0) {
      state.progress = std::min(1.0, static_cast<double>(downloaded) / static_cast<double>(total));
    }
    state.downloadedBytes = downloaded;
    state.totalBytes = total;
  });
}

void ActiveState::setDownloadAvailable(std::uint64_t fileSize) {
  change([&](State& state) {
    state.status = Status::Available;
    state.error = Error::None;
    state.networkError = Networking::Error{};
    state.progress = 1.0;
    state.downloadedBytes = fileSize;
    state.totalBytes = fileSize;
  });
}

void ActiveState::setDownloadError(Status status, Error error,
                                   const Networking::Error& networkError) {
  change([&](State& state) {
    state.status = status;
    state.error = error;
    state.networkError = networkError;
    state.progress = 0;
  });
}

void ActiveState::resetState() {
  std::lock_guard lock(mutex_);
  state_ = State{};
  for (auto& [handler, notifier] : subscribers_) notifier.notified = false;
}

IRemoteResource::State ActiveState::getCurrentState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

IEventTracer::TraceRecord ActiveState::getTraceRecord() const {
  std::lock_guard lock(mutex_);
  return record_;
}

void ActiveState::addChangeSubscriber(IRemoteResourceEventHandler* handler, Callback callback,
                                      const IRemoteResource::NotificationParams& params) {
  std::lock_guard lock(mutex_);
  Notifier notifier;
  notifier.callback = std::move(callback);
  notifier.params = params;
  subscribers_.try_emplace(handler, std::move(notifier));
}

// A delivery in progress holds the same mutex, so once this returns the handler's callback is not
// running. A task still queued finds no entry and does nothing.
void ActiveState::removeChangeSubscriber(IRemoteResourceEventHandler* handler) {
  std::lock_guard lock(mutex_);
  subscribers_.erase(handler);
}

void ActiveState::checkAllNotifications() {
  change([](State&) {});
}

void ActiveState::addChild(ActiveState* child) {
  {
    // This lock is released before addParent takes the child's: locks go child before parent, and
    // holding both here would reverse that order. Until the child next reports, it counts with a
    // default State.
    std::lock_guard lock(mutex_);
    children_[child] = State{};
  }
  child->addParent(this);
}

void ActiveState::addParent(ActiveState* parent) {
  std::lock_guard lock(mutex_);
  parents_.push_back(parent);
}

void ActiveState::onChildChanged(ActiveState* child, const State& childState, TaskList& tasks) {
  std::lock_guard lock(mutex_);
  children_[child] = childState;
  updateStateFromChildren();
  checkUnguarded(tasks);
}

void ActiveState::updateStateFromChildren() {
  if (children_.empty()) return;
  // A single child's state is copied whole, byte counts and network error included. With more
  // children just progress, status and error are combined.
  if (children_.size() == 1) {
    state_ = children_.begin()->second;
    return;
  }
  double sum = 0;
  for (const auto& [child, state] : children_) sum += state.progress;
  // A plain mean in which file sizes do not count: 1.0, 0.5 and 0.0 give 0.5.
  state_.progress = sum / static_cast<double>(children_.size());
  state_.status = combinedStatus(children_);
  state_.error = combinedError(children_);
}

void ActiveState::checkUnguarded(TaskList& tasks) {
  for (auto& [handler, notifier] : subscribers_) {
    const Action action = notifier.checkForAction(state_);
    if (action == Action::None) continue;
    // The task holds a copy of the state, as state_ may change before it runs, and a plain `this`,
    // so this object must outlive its queued tasks.
    tasks.push_back([this, handler = handler, progress = action == Action::Progress, state = state_,
                     sequence = notifier.decided] { deliver(handler, progress, state, sequence); });
  }
  for (ActiveState* parent : parents_) parent->onChildChanged(this, state_, tasks);
}

void ActiveState::deliver(IRemoteResourceEventHandler* handler, bool progress, const State& state,
                          std::uint64_t sequence) {
  using Event = IEventTracer::Event;
  std::lock_guard lock(mutex_);
  const auto found = subscribers_.find(handler);
  if (found == subscribers_.end()) return;
  Notifier& notifier = found->second;
  // If 5 was delivered while 4 was still on its way in another thread, 4 is dropped here, so the
  // subscriber does not go back to an older state.
  if (sequence <= notifier.delivered) return;
  notifier.delivered = sequence;
  IEventTracer::TraceRecord record = record_;
  record.state = &notifier.last;
  TraceGuarded(*tracer_, progress ? Event::ProgressNotification : Event::StatusNotification,
               record);
  // The callback runs with mutex_ held, so it must not call methods of this ActiveState that lock.
  // What it throws ends here and does not reach the thread that made the change.
  try {
    notifier.callback(state);
  } catch (const std::exception& e) {
    LOG(ERROR) << "A download subscriber threw: " << e.what();
    Core::TrackException("std::exception", e.what());
  } catch (...) {
    LOG(ERROR) << "A download subscriber threw an unknown exception";
    Core::TrackException("unknown", "download subscriber");
  }
  TraceGuarded(*tracer_, progress ? Event::ProgressNotificationDone : Event::StatusNotificationDone,
               record);
}

void ActiveState::send(TaskList& tasks) {
  for (auto& task : tasks) notificationQueue_->addTask(std::move(task), kNotificationPriority);
  tasks.clear();
}

}  // namespace Orvane::App
