/*
 * Queues download attempts for one descriptor and turns each outcome into a state. The scheduling
 * methods work under scheduleMutex_ and hand the download queue a closure that calls runAttempt.
 * The attempt then either accepts the existing local file or transfers, judges the result and asks
 * the retrier whether it is final. Both sides share cancelled_: cancelDownload sets it, scheduling
 * clears it, and an attempt reads it at its start and during the transfer.
 */
#include "App/AssetFetchManager/Impl/ResourceItem.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include "App/AssetFetchManager/Impl/FileUtils.h"
#include "App/AssetFetchManager/Impl/GuardedTrace.h"
#include "platform/crash/TrackException.h"
#include "platform/networking/LogSafe.h"

namespace Orvane::App {
namespace {

using Status = IRemoteResource::DownloadStatus;
using Error = IRemoteResource::DownloadError;
using Event = IEventTracer::Event;

Core::ITaskQueue::Priority queuePriority(ISchedulableResource::SchedulePriority priority) {
  switch (priority) {
    case ISchedulableResource::SchedulePriority::High:
      return Core::ITaskQueue::Priority{1};
    case ISchedulableResource::SchedulePriority::Normal:
      return Core::ITaskQueue::Priority{2};
    default:
      return Core::ITaskQueue::Priority{3};
  }
}

// Relies on the order of DownloadStatus: Error and whatever is declared after it count as
// finished, so the place of a new status matters.
bool isFinished(Status status) { return status == Status::Available || status >= Status::Error; }

// A result code not listed here becomes None, and judge then treats the transfer as successful, so
// a new failure code needs its own case.
Error errorOfResult(int result) {
  switch (result) {
    case IResourceDownloader::GeneralFailure:
      return Error::GeneralError;
    case IResourceDownloader::ConnectionLost:
      return Error::InternetConnectionLost;
    case IResourceDownloader::LocalWriteFailed:
      return Error::NoSpaceLeft;
    case IResourceDownloader::Cancelled:
      return Error::Cancelled;
    default:
      return Error::None;
  }
}

}  // namespace

ResourceItem::ResourceItem(const ResourceDescriptor* descriptor,
                           const SchedulerCollaborators& collaborators)
    : descriptor_(descriptor),
      collaborators_(collaborators),
      state_(IEventTracer::TraceRecord{descriptor, nullptr, nullptr, {}},
             collaborators.notificationQueue, collaborators.tracer) {}

ResourceItem::~ResourceItem() = default;

void ResourceItem::scheduleDownload(Priority priority, Order order) {
  std::lock_guard lock(scheduleMutex_);
  scheduleUnchecked(priority, order);
}

// Apart from the retry case below, this only raises the flag: a queued attempt stays in the queue
// and reports Cancelled when it starts.
void ResourceItem::cancelDownload() {
  std::lock_guard lock(scheduleMutex_);
  cancelled_ = true;
  // A resource waiting for an automatic retry has no attempt that would report the cancel.
  if (state_.getCurrentState().status == Status::TryAgain) {
    state_.setDownloadError(Status::Error, Error::Cancelled, {});
  }
}

void ResourceItem::scheduleRetry() {
  std::lock_guard lock(scheduleMutex_);
  // Must come before scheduleUnchecked, which clears cancelled_ and would so revive a cancelled
  // download.
  if (cancelled_) {
    state_.setDownloadError(Status::Error, Error::Cancelled, {});
    return;
  }
  scheduleUnchecked(Priority::Normal, Order::Append);
}

void ResourceItem::autoSchedule(Priority priority, Order order) {
  std::lock_guard lock(scheduleMutex_);
  const bool finished = isFinished(state_.getCurrentState().status);
  // Matters when scheduleUnchecked returns early for a kept file: without this reset the item
  // would still look queued.
  if (finished) scheduled_ = false;
  // An item waiting at Normal is not queued again for another Normal request. When the priority
  // does rise, the earlier closure stays in the queue, so two attempts will run, one after the
  // other.
  if (finished || !scheduled_ || static_cast<int>(priority_) < static_cast<int>(priority)) {
    scheduleUnchecked(priority, order);
  }
}

// The caller holds scheduleMutex_, which is not recursive, so this must not lock it again.
void ResourceItem::scheduleUnchecked(Priority priority, Order order) {
  cancelled_ = false;
  // The file is reported at once, but only KeepExisting ends here. Under the other policies an
  // attempt is still queued and may check or replace the file.
  if (descriptor_->availableAtSchedule == 1 && fileExists(descriptor_->localFile)) {
    markAvailable(descriptor_->localFile);
    if (descriptor_->updatePolicy == static_cast<int>(UpdatePolicy::KeepExisting)) return;
  }
  priority_ = priority;
  scheduled_ = true;
  trace(Event::ExecScheduled);
  // The queue must not run this inside addTask or prependTask: the caller holds scheduleMutex_,
  // and reportRetryPending locks it too.
  auto task = [this] { runAttempt(); };
  if (order == Order::Append) {
    collaborators_.downloadQueue->addTask(std::move(task), queuePriority(priority));
  } else {
    collaborators_.downloadQueue->prependTask(std::move(task), queuePriority(priority));
  }
}

void ResourceItem::runAttempt() {
  // Two attempts of one item would write and move the same file: the second waits.
  std::lock_guard lock(attemptMutex_);
  trace(Event::Exec);
  // Nothing thrown by an attempt reaches the queue. The handlers report a plain Error and do not
  // ask the retrier.
  try {
    attempt();
  } catch (const std::exception& e) {
    LOG(ERROR) << "Download attempt of " << Core::LogSafeUrl(descriptor_->serverRelativePath)
               << " failed: " << Core::LogSafeText(e.what());
    Core::TrackException("std::exception", e.what());
    state_.setDownloadError(Status::Error, Error::GeneralError,
                            {Networking::ErrorCode::INTERNAL_ERROR, e.what()});
    // The exception skipped the same assignment at the end of attempt().
    firstRun_ = false;
  } catch (...) {
    LOG(ERROR) << "Download attempt of " << Core::LogSafeUrl(descriptor_->serverRelativePath)
               << " failed with an unknown exception";
    Core::TrackException("unknown", "download attempt");
    state_.setDownloadError(Status::Error, Error::GeneralError,
                            {Networking::ErrorCode::INTERNAL_ERROR, "unknown exception"});
    firstRun_ = false;
  }
  trace(Event::ExecDone);
}

void ResourceItem::attempt() {
  // Covers a cancel that came while the attempt was queued. firstRun_ stays as it was, since no
  // file has been checked or transferred.
  if (cancelled_) {
    state_.setDownloadError(Status::Error, Error::Cancelled, {});
    return;
  }
  if (!acceptExistingFile()) transfer();
  firstRun_ = false;
}

bool ResourceItem::acceptExistingFile() {
  const auto policy = static_cast<UpdatePolicy>(descriptor_->updatePolicy);
  const ioPath& local = descriptor_->localFile;
  if (policy == UpdatePolicy::Always || !fileExists(local)) return false;
  bool keep = false;
  // A later attempt keeps a file already found Available without asking the server or validator
  // again. firstRun_ is needed because scheduleUnchecked may have reported Available before any
  // check was made.
  if (!firstRun_ && state_.getCurrentState().status == Status::Available) {
    keep = true;
  } else if (policy == UpdatePolicy::KeepExisting) {
    keep = true;
  } else if (policy == UpdatePolicy::IfModified) {
    const std::time_t serverTime = collaborators_.downloader->requestLastModified(descriptor_);
    // Equal times keep the file: with a local time of 1000, a server time of 1000 keeps it and
    // 1001 downloads. An unknown time, 0, downloads as well.
    keep = serverTime != 0 && serverTime <= fileLastModifiedTime(local);
  } else {
    // Reached for Validate and for policy values outside the enum. Any verdict but NotAcceptable
    // keeps the file.
    keep = collaborators_.validator->validate(descriptor_) !=
           IResourceValidator::Verdict::NotAcceptable;
  }
  if (keep) markAvailable(local);
  return keep;
}

void ResourceItem::transfer() {
  trace(Event::Download, descriptor_->serverRelativePath);
  // The size is not known yet, so a total of 1 is used until the downloader reports progress.
  state_.setProgress(0, 1);
  const IResourceDownloader::ResultTask result = collaborators_.downloader->exec(makeTask());
  const Error error = judge(result);
  // Other errors leave moveDestination alone, as it may still hold a good file from an earlier
  // download.
  if (error == Error::Corrupted) {
    // A rejected file must not be taken as good by a later attempt.
    removeFile(descriptor_->moveDestination);
  }
  // The retrier hears of successes too. Once it answers false the retry may already be queued, but
  // that attempt waits for attemptMutex_ until this one has ended.
  const bool final = collaborators_.retrier->downloadFinished(this, error);
  if (!final) {
    reportRetryPending(error, result.networkError);
  } else if (error == Error::None) {
    markAvailable(descriptor_->moveDestination);
  } else {
    state_.setDownloadError(Status::Error, error, result.networkError);
  }
  IEventTracer::TraceRecord record;
  record.text = fmt::format("ServerRelativePath={}, {}", descriptor_->serverRelativePath,
                            state_.getCurrentState().toDebugString());
  TraceGuarded(*collaborators_.tracer, Event::DownloadDone, record);
}

void ResourceItem::reportRetryPending(Error error, const Networking::Error& networkError) {
  // Under the scheduling lock, so that a cancel or the retry itself, which may both come between
  // the retrier's answer and this report, is never overwritten by TryAgain.
  std::lock_guard lock(scheduleMutex_);
  // A cancel that came before this lock may have found a status other than TryAgain and reported
  // nothing, so it is reported here. One that comes later finds TryAgain and reports itself.
  if (cancelled_) {
    state_.setDownloadError(Status::Error, Error::Cancelled, {});
  } else {
    state_.setDownloadError(Status::TryAgain, error, networkError);
  }
}

// Checks run in order and stop at the first failure: transfer result, post-processor (true means
// corrupted), then the validator, which thus sees the file after processing.
IRemoteResource::DownloadError ResourceItem::judge(const IResourceDownloader::ResultTask& result) {
  const Error error = errorOfResult(result.result);
  if (error != Error::None) return error;
  if (descriptor_->postProcess != 0 && collaborators_.postProcessor->process(descriptor_)) {
    return Error::Corrupted;
  }
  if (descriptor_->updatePolicy == static_cast<int>(UpdatePolicy::Validate) &&
      collaborators_.validator->validate(descriptor_) ==
          IResourceValidator::Verdict::NotAcceptable) {
    return Error::Corrupted;
  }
  return Error::None;
}

IResourceDownloader::Task ResourceItem::makeTask() {
  IResourceDownloader::Task task;
  task.descriptor = descriptor_;
  task.progress = [this](std::uint64_t received, std::uint64_t total) {
    state_.setProgress(received, total);
  };
  // Reads the atomic without scheduleMutex_, so polling never waits for a scheduling call.
  task.isCancelled = [this] { return cancelled_.load(); };
  task.onError = [handler = collaborators_.errorHandler](const ResourceDescriptor* descriptor,
                                                         IErrorHandler::DownloaderErrorCode code,
                                                         int status, const std::string& message) {
    return handler->onError(descriptor, code, status, message);
  };
  // Without a headers validator checkHeaders stays empty.
  if (collaborators_.headersValidator) {
    task.checkHeaders = [validator = collaborators_.headersValidator](
                            const ResourceDescriptor* descriptor,
                            const IHeadersValidator::HeaderBlocks& headers) {
      return validator->validate(descriptor, headers);
    };
  }
  return task;
}

void ResourceItem::markAvailable(const ioPath& file) {
  state_.setDownloadAvailable(fileSize(file));
}

void ResourceItem::trace(Event event, const std::string& text) const {
  IEventTracer::TraceRecord record;
  IRemoteResource::State snapshot;
  if (event == Event::Download) {
    record.text = text;
  } else {
    record = state_.getTraceRecord();
    snapshot = state_.getCurrentState();
    // Points to a local, so the tracer must not keep the pointer after the call.
    record.state = &snapshot;
  }
  TraceGuarded(*collaborators_.tracer, event, record);
}

}  // namespace Orvane::App
