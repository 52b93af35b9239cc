/*
 * Registers bundles and, on request, starts their downloads. Under one mutex a registration finds
 * or creates the bundle and an item for each of its descriptors, so bundles that name the same
 * descriptor share one item and its state. Registering without auto-scheduling stops there; the
 * other path goes on, outside that mutex, to clear a finished state and schedule the items.
 */
#include "App/AssetFetchManager/Impl/RemoteResourceScheduler.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "App/AssetFetchManager/Impl/ResourceBundle.h"
#include "App/AssetFetchManager/Impl/ResourceItem.h"

namespace Orvane::App {

struct RemoteResourceScheduler::Impl {
  explicit Impl(SchedulerCollaborators collaborators) : collaborators(std::move(collaborators)) {}

  ResourceBundle* add(const ResourceDescriptorBundle* descriptors) {
    std::lock_guard lock(mutex);
    if (auto found = bundleByAddress.find(descriptors); found != bundleByAddress.end()) {
      return found->second;
    }
    // Each object sits behind a unique_ptr, so its address survives growth of the vector; the
    // maps, the bundles and the callers keep plain pointers to it.
    auto& bundle = bundles.emplace_back(std::make_unique<ResourceBundle>(
        descriptors, collaborators.notificationQueue, collaborators.tracer));
    bundleByAddress.emplace(descriptors, bundle.get());
    for (const ResourceDescriptor* descriptor : descriptors->descriptors) {
      bundle->addItem(itemFor(descriptor));
    }
    // A newly linked item counts with a default State, so each one now passes its current state
    // up. Without this, a bundle of an already Available item and an untouched one would read
    // None, not Downloading, until an item changed.
    for (ResourceItem* item : bundle->items()) item->state().checkAllNotifications();
    return bundle.get();
  }

  // Requires mutex held.
  ResourceItem* itemFor(const ResourceDescriptor* descriptor) {
    if (auto found = itemByAddress.find(descriptor); found != itemByAddress.end()) {
      return found->second;
    }
    auto& item = items.emplace_back(std::make_unique<ResourceItem>(descriptor, collaborators));
    itemByAddress.emplace(descriptor, item.get());
    return item.get();
  }

  const SchedulerCollaborators collaborators;
  std::mutex mutex;
  // Bundles are declared after items so that they go first.
  std::vector<std::unique_ptr<ResourceItem>> items;
  // Keyed by address, not content: equal descriptors at two addresses get two items. Entries are
  // not erased, so a descriptor must stay alive and its address must not be reused while the
  // scheduler exists.
  std::unordered_map<const ResourceDescriptor*, ResourceItem*> itemByAddress;
  std::vector<std::unique_ptr<ResourceBundle>> bundles;
  std::unordered_map<const ResourceDescriptorBundle*, ResourceBundle*> bundleByAddress;
};

// The braces fill SchedulerCollaborators by position. The two queues have the same type, so
// swapping them would still compile.
RemoteResourceScheduler::RemoteResourceScheduler(
    std::shared_ptr<IResourceDownloader> downloader,
    std::shared_ptr<Core::ITaskQueue> downloadQueue,
    std::shared_ptr<Core::ITaskQueue> notificationQueue,
    std::shared_ptr<IPostProcessor> postProcessor, std::shared_ptr<IResourceValidator> validator,
    std::shared_ptr<IEventTracer> tracer, std::shared_ptr<IDownloadRetrier> retrier,
    std::shared_ptr<IErrorHandler> errorHandler,
    std::shared_ptr<IHeadersValidator> headersValidator)
    : impl_(std::make_unique<Impl>(SchedulerCollaborators{
          std::move(downloader), std::move(downloadQueue), std::move(notificationQueue),
          std::move(postProcessor), std::move(validator), std::move(tracer), std::move(retrier),
          std::move(errorHandler), std::move(headersValidator)})) {}

RemoteResourceScheduler::~RemoteResourceScheduler() = default;

IRemoteResource* RemoteResourceScheduler::registerAutoSchedule(
    const ResourceDescriptorBundle* bundle, ISchedulableResource::SchedulePriority priority,
    ISchedulableResource::ScheduleOrder order) {
  ResourceBundle* resource = impl_->add(bundle);
  const auto status = resource->getCurrentState().status;
  // A finished outcome is cleared so that the next one is reported as news even if it is the same;
  // a download under way keeps its state. The comparison relies on the enum's order, with Error
  // and what follows it counting as finished.
  if (status == IRemoteResource::DownloadStatus::Available ||
      status >= IRemoteResource::DownloadStatus::Error) {
    resource->state().resetState();
  }
  for (ResourceItem* item : resource->items()) item->autoSchedule(priority, order);
  return resource;
}

IRemoteResource* RemoteResourceScheduler::registerResource(const ResourceDescriptorBundle* bundle) {
  return impl_->add(bundle);
}

}  // namespace Orvane::App
