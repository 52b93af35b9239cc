/*
 * Passes state changes of the resources it registered with to one stored function, and remembers
 * those resources so that the destructor can unregister from each.
 */
#include "App/AssetFetchManager/RemoteResourceEventHandlerCallback.h"

namespace Orvane::App {

RemoteResourceEventHandlerCallback::~RemoteResourceEventHandlerCallback() {
  std::lock_guard lock(mutex_);
  for (IRemoteResource* resource : resources_) resource->unregisterEventHandler(this);
}

void RemoteResourceEventHandlerCallback::setCallback(Callback callback) {
  callback_ = std::move(callback);
}

void RemoteResourceEventHandlerCallback::setCallback(
    std::function<void(IRemoteResource::State)> callback) {
  // Adapts the shorter form to Callback by dropping the bundle.
  callback_ = [callback = std::move(callback)](IRemoteResource::State state,
                                               const ResourceDescriptorBundle*) {
    callback(state);
  };
}

void RemoteResourceEventHandlerCallback::setNotificationParams(
    const IRemoteResource::NotificationParams& params) {
  params_ = params;
}

void RemoteResourceEventHandlerCallback::registerWithin(IRemoteResource* resource) {
  {
    std::lock_guard lock(mutex_);
    resources_.push_back(resource);
  }
  // Called after mutex_ is released: the state delivered during this call may lead the callback to
  // register with another resource, which locks mutex_ again.
  resource->registerEventHandler(this, params_);
}

void RemoteResourceEventHandlerCallback::onStateChanged(IRemoteResource::State state,
                                                        const ResourceDescriptorBundle* bundle) {
  if (callback_) callback_(std::move(state), bundle);
}

}  // namespace Orvane::App
