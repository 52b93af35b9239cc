#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "App/AssetFetchManager/IRemoteResource.h"

namespace Orvane::App {

// A ready-made subscriber that calls a function. Set the callback and the params before
// registerWithin: the current state is delivered during that call. The callback runs on the
// threads IRemoteResource::registerEventHandler names and must not call back into the resource.
// Unregisters from every resource it registered with when destroyed, so those resources must still
// exist then.
class RemoteResourceEventHandlerCallback : public IRemoteResourceEventHandler {
 public:
  using Callback = std::function<void(IRemoteResource::State, const ResourceDescriptorBundle*)>;

  RemoteResourceEventHandlerCallback() = default;
  ~RemoteResourceEventHandlerCallback() override;
  RemoteResourceEventHandlerCallback(const RemoteResourceEventHandlerCallback&) = delete;
  RemoteResourceEventHandlerCallback& operator=(const RemoteResourceEventHandlerCallback&) = delete;

  void setCallback(Callback callback);
  void setCallback(std::function<void(IRemoteResource::State)> callback);
  void setNotificationParams(const IRemoteResource::NotificationParams& params);
  void registerWithin(IRemoteResource* resource);

  void onStateChanged(IRemoteResource::State state,
                      const ResourceDescriptorBundle* bundle) override;

 private:
  Callback callback_;
  IRemoteResource::NotificationParams params_;
  std::mutex mutex_;  // guards resources_
  std::vector<IRemoteResource*> resources_;
};

}  // namespace Orvane::App
