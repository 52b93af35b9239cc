#pragma once

#include <memory>

#include "App/AssetFetchManager/IDownloadRetrier.h"
#include "App/AssetFetchManager/IEventTracer.h"
#include "App/AssetFetchManager/IHeadersValidator.h"
#include "App/AssetFetchManager/IPostProcessor.h"
#include "App/AssetFetchManager/IRemoteResourceScheduler.h"
#include "App/AssetFetchManager/IResourceDownloader.h"
#include "App/AssetFetchManager/IResourceValidator.h"
#include "Keel/Execution/ITaskQueue.h"

namespace Orvane::App {

// Keeps one item per descriptor and one resource per bundle for its whole life, and queues one
// closure per download attempt into the download queue; whoever drains that queue runs the
// attempts (on its threads) and must stop before the scheduler is destroyed. Priorities map to
// queue priorities High 1, Normal 2, anything else 3. Safe for concurrent use.
class RemoteResourceScheduler : public IRemoteResourceScheduler {
 public:
  // Every argument but `headersValidator` must be set; a null headersValidator means no
  // header-only request before downloads.
  RemoteResourceScheduler(std::shared_ptr<IResourceDownloader> downloader,
                          std::shared_ptr<Core::ITaskQueue> downloadQueue,
                          std::shared_ptr<Core::ITaskQueue> notificationQueue,
                          std::shared_ptr<IPostProcessor> postProcessor,
                          std::shared_ptr<IResourceValidator> validator,
                          std::shared_ptr<IEventTracer> tracer,
                          std::shared_ptr<IDownloadRetrier> retrier,
                          std::shared_ptr<IErrorHandler> errorHandler,
                          std::shared_ptr<IHeadersValidator> headersValidator);
  ~RemoteResourceScheduler() override;
  RemoteResourceScheduler(const RemoteResourceScheduler&) = delete;
  RemoteResourceScheduler& operator=(const RemoteResourceScheduler&) = delete;

  IRemoteResource* registerAutoSchedule(const ResourceDescriptorBundle* bundle,
                                        ISchedulableResource::SchedulePriority priority,
                                        ISchedulableResource::ScheduleOrder order) override;
  IRemoteResource* registerResource(const ResourceDescriptorBundle* bundle) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::App
