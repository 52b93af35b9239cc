/*
 * Forwards download requests to each item and leaves all state keeping to its ActiveState, which
 * is linked to the items' states as their parent. Event handlers subscribe to that combined state,
 * so they hear of the bundle and not of single items.
 */
#include "App/AssetFetchManager/Impl/ResourceBundle.h"

namespace Orvane::App {

ResourceBundle::ResourceBundle(const ResourceDescriptorBundle* bundle,
                               std::shared_ptr<Core::ITaskQueue> notificationQueue,
                               std::shared_ptr<IEventTracer> tracer)
    : bundle_(bundle),
      state_(IEventTracer::TraceRecord{nullptr, bundle, nullptr, {}}, std::move(notificationQueue),
             std::move(tracer)) {}

ResourceBundle::~ResourceBundle() = default;

void ResourceBundle::addItem(ResourceItem* item) {
  state_.addChild(&item->state());
  items_.insert(item);
}

void ResourceBundle::scheduleDownload(SchedulePriority priority, ScheduleOrder order) {
  for (ResourceItem* item : items_) item->scheduleDownload(priority, order);
}

void ResourceBundle::cancelDownload() {
  for (ResourceItem* item : items_) item->cancelDownload();
}

void ResourceBundle::scheduleRetry() {
  for (ResourceItem* item : items_) item->scheduleRetry();
}

IRemoteResource::State ResourceBundle::getCurrentState() const { return state_.getCurrentState(); }

const ResourceDescriptorBundle* ResourceBundle::getDescriptor() const { return bundle_; }

void ResourceBundle::registerEventHandler(IRemoteResourceEventHandler* handler,
                                          const NotificationParams& params) {
  // Copied to a local so that the callback captures the descriptor pointer and not `this`.
  const ResourceDescriptorBundle* bundle = bundle_;
  state_.addChangeSubscriber(
      handler, [handler, bundle](const State& state) { handler->onStateChanged(state, bundle); },
      params);
  // Subscribing alone reports nothing; this check tells the new handler the current state, if it
  // asked for that status.
  state_.checkAllNotifications();
}

// This waits for a callback in progress, because both take the state's mutex, so a handler must
// not unregister from inside its own callback.
void ResourceBundle::unregisterEventHandler(IRemoteResourceEventHandler* handler) {
  state_.removeChangeSubscriber(handler);
}

}  // namespace Orvane::App
