#pragma once

#include <memory>
#include <set>

#include "App/AssetFetchManager/IRemoteResource.h"
#include "App/AssetFetchManager/Impl/ActiveState.h"
#include "App/AssetFetchManager/Impl/ResourceItem.h"

namespace Orvane::App {

// The resource of one registered descriptor bundle: its state combines its items' states. The
// items are shared with other bundles and owned by the scheduler.
class ResourceBundle : public IRemoteResource {
 public:
  ResourceBundle(const ResourceDescriptorBundle* bundle,
                 std::shared_ptr<Core::ITaskQueue> notificationQueue,
                 std::shared_ptr<IEventTracer> tracer);
  ~ResourceBundle() override;

  void addItem(ResourceItem* item);
  const std::set<ResourceItem*>& items() const { return items_; }
  ActiveState& state() { return state_; }

  void scheduleDownload(SchedulePriority priority, ScheduleOrder order) override;
  void cancelDownload() override;
  void scheduleRetry() override;
  State getCurrentState() const override;
  const ResourceDescriptorBundle* getDescriptor() const override;
  void registerEventHandler(IRemoteResourceEventHandler* handler,
                            const NotificationParams& params) override;
  void unregisterEventHandler(IRemoteResourceEventHandler* handler) override;

 private:
  const ResourceDescriptorBundle* bundle_;
  ActiveState state_;
  std::set<ResourceItem*> items_;
};

}  // namespace Orvane::App
