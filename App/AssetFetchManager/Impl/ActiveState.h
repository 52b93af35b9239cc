#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "App/AssetFetchManager/IEventTracer.h"
#include "App/AssetFetchManager/IRemoteResource.h"
#include "Keel/Execution/ITaskQueue.h"

namespace Orvane::App {

// The state of one descriptor or one bundle: holds it, decides which subscriber must hear of a
// change, and passes changes up to its parents (a bundle combines its children's states).
// Thread-safe. Locks are taken child before parent. Subscribers are called after the changed
// state's own lock is released, with the subscriber owner's lock held, on the changing thread;
// each subscriber hears the changes in the order they were made (a change overtaken by a later
// one is not delivered after it).
class ActiveState {
 public:
  using State = IRemoteResource::State;
  using Callback = std::function<void(const State&)>;
  using TaskList = std::deque<std::function<void()>>;

  // Notification tasks go to `notificationQueue`, which should run them at once.
  ActiveState(IEventTracer::TraceRecord record, std::shared_ptr<Core::ITaskQueue> notificationQueue,
              std::shared_ptr<IEventTracer> tracer);
  ~ActiveState();
  ActiveState(const ActiveState&) = delete;
  ActiveState& operator=(const ActiveState&) = delete;

  // Downloading. While the total is unknown (0) progress keeps its value; it stays within 0..1.
  void setProgress(std::uint64_t downloaded, std::uint64_t total);
  // Available with both byte counts set to the file's real size.
  void setDownloadAvailable(std::uint64_t fileSize);
  void setDownloadError(IRemoteResource::DownloadStatus status,
                        IRemoteResource::DownloadError error,
                        const Networking::Error& networkError);
  // Back to the initial state, telling nobody. Subscribers forget what they were told, so the next
  // state is reported to them as news.
  void resetState();

  State getCurrentState() const;
  // The record without a state: the live state changes on other threads while a tracer reads it,
  // so a caller points the record at a copy.
  IEventTracer::TraceRecord getTraceRecord() const;

  // A handler already subscribed keeps its first subscription. Nothing is reported here.
  void addChangeSubscriber(IRemoteResourceEventHandler* handler, Callback callback,
                           const IRemoteResource::NotificationParams& params);
  void removeChangeSubscriber(IRemoteResourceEventHandler* handler);
  // Reports the current state to whichever subscriber has not heard it.
  void checkAllNotifications();

  void addChild(ActiveState* child);
  void addParent(ActiveState* parent);
  // Called by a child, with the child's lock held; appends this state's notifications to `tasks`.
  void onChildChanged(ActiveState* child, const State& childState, TaskList& tasks);

 private:
  struct Notifier;

  template <typename Change>
  void change(Change&& mutate);
  void checkUnguarded(TaskList& tasks);
  void updateStateFromChildren();
  void deliver(IRemoteResourceEventHandler* handler, bool progress, const State& state,
               std::uint64_t sequence);
  void send(TaskList& tasks);

  mutable std::mutex mutex_;
  State state_;
  IEventTracer::TraceRecord record_;
  std::map<IRemoteResourceEventHandler*, Notifier> subscribers_;
  std::vector<ActiveState*> parents_;
  std::map<ActiveState*, State> children_;
  std::shared_ptr<Core::ITaskQueue> notificationQueue_;
  std::shared_ptr<IEventTracer> tracer_;
};

}  // namespace Orvane::App
