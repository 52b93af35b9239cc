#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "App/AssetFetchManager/IDownloadRetrier.h"
#include "App/AssetFetchManager/IEventTracer.h"
#include "App/AssetFetchManager/IHeadersValidator.h"
#include "App/AssetFetchManager/IPostProcessor.h"
#include "App/AssetFetchManager/IRemoteResource.h"
#include "App/AssetFetchManager/IResourceDownloader.h"
#include "App/AssetFetchManager/IResourceValidator.h"
#include "App/AssetFetchManager/Impl/ActiveState.h"
#include "Keel/Execution/ITaskQueue.h"

namespace Orvane::App {

// What a scheduler's items share.
struct SchedulerCollaborators {
  std::shared_ptr<IResourceDownloader> downloader;
  std::shared_ptr<Core::ITaskQueue> downloadQueue;
  std::shared_ptr<Core::ITaskQueue> notificationQueue;
  std::shared_ptr<IPostProcessor> postProcessor;
  std::shared_ptr<IResourceValidator> validator;
  std::shared_ptr<IEventTracer> tracer;
  std::shared_ptr<IDownloadRetrier> retrier;
  std::shared_ptr<IErrorHandler> errorHandler;
  std::shared_ptr<IHeadersValidator> headersValidator;  // may be null
};

// One descriptor of a scheduler: its state and its download attempts. Attempts are closures in the
// download queue that point to the item, so the item must outlive the queue's execution. Attempts
// of one item run one at a time; every attempt ends in a state whatever throws.
class ResourceItem : public ISchedulableResource {
 public:
  using Priority = ISchedulableResource::SchedulePriority;
  using Order = ISchedulableResource::ScheduleOrder;

  ResourceItem(const ResourceDescriptor* descriptor, const SchedulerCollaborators& collaborators);
  ~ResourceItem() override;

  void scheduleDownload(Priority priority, Order order) override;
  void cancelDownload() override;
  void scheduleRetry() override;
  // Queues an attempt when the item is finished, not yet scheduled, or waiting with a priority
  // value lower than `priority`.
  void autoSchedule(Priority priority, Order order);

  ActiveState& state() { return state_; }

 private:
  void scheduleUnchecked(Priority priority, Order order);
  void runAttempt();
  void attempt();
  bool acceptExistingFile();
  void transfer();
  // TryAgain, or Error/Cancelled when the item was cancelled meanwhile.
  void reportRetryPending(IRemoteResource::DownloadError error,
                          const Networking::Error& networkError);
  IRemoteResource::DownloadError judge(const IResourceDownloader::ResultTask& result);
  IResourceDownloader::Task makeTask();
  void markAvailable(const ioPath& file);
  void trace(IEventTracer::Event event, const std::string& text = {}) const;

  const ResourceDescriptor* descriptor_;
  SchedulerCollaborators collaborators_;
  ActiveState state_;
  // Guards priority_ and scheduled_; cancels, retries and the TryAgain report take it in turn.
  std::mutex scheduleMutex_;
  Priority priority_ = Priority::Low;
  bool scheduled_ = false;
  std::mutex attemptMutex_;  // held by the running attempt; guards firstRun_
  bool firstRun_ = true;
  std::atomic<bool> cancelled_{false};
};

}  // namespace Orvane::App
