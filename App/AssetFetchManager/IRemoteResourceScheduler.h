#pragma once

#include "App/AssetFetchManager/IRemoteResource.h"

namespace Orvane::App {

// Turns registered bundles into download work. Safe for concurrent use from any thread. The
// returned resource lives as long as the scheduler (the caller does not own it); registering the
// same bundle address again returns the same resource. Bundles and their descriptors must
// outlive the scheduler.
class IRemoteResourceScheduler {
 public:
  virtual ~IRemoteResourceScheduler() = default;
  // Registers the bundle (once) and queues a download of each of its descriptors that needs one.
  virtual IRemoteResource* registerAutoSchedule(const ResourceDescriptorBundle* bundle,
                                                ISchedulableResource::SchedulePriority priority,
                                                ISchedulableResource::ScheduleOrder order) = 0;
  // Registers the bundle without scheduling anything.
  virtual IRemoteResource* registerResource(const ResourceDescriptorBundle* bundle) = 0;
};

}  // namespace Orvane::App
