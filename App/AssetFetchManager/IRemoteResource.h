#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "App/AssetFetchManager/ResourceDescriptor.h"
#include "platform/networking/Error.h"

namespace Orvane::App {

class IRemoteResourceEventHandler;

// Something that can be downloaded on request. Safe for concurrent use from any thread.
class ISchedulableResource {
 public:
  // Values outside the named ones are served like Low.
  enum class SchedulePriority : int { High = 0, Normal = 1, Low = 2 };
  // Any value other than Append puts the work in front of the waiting work of its priority.
  enum class ScheduleOrder : int { Append = 0, Prepend = 1 };

  virtual ~ISchedulableResource() = default;
  // Queues a download attempt; clears an earlier cancellation.
  virtual void scheduleDownload(SchedulePriority priority, ScheduleOrder order) = 0;
  // Cancels waiting and running attempts; the resource ends Error/Cancelled.
  virtual void cancelDownload() = 0;
  // An automatic retry (called by the retrier), queued like scheduleDownload(Normal, Append).
  // Unlike scheduleDownload it never undoes a cancellation: a cancelled resource stays cancelled.
  virtual void scheduleRetry() = 0;
};

// One registered bundle as its subscribers see it. Safe for concurrent use from any thread, except
// from inside one of its own subscribers' onStateChanged (see registerEventHandler).
class IRemoteResource : public ISchedulableResource {
 public:
  enum class DownloadStatus : int {
    None = 0,
    Downloading = 1,
    Available = 2,
    TryAgain = 3,
    Error = 4
  };
  enum class DownloadError : int {
    None = 0,
    GeneralError = 1,
    Cancelled = 2,
    Corrupted = 3,
    InternetConnectionLost = 4,
    NoSpaceLeft = 5,
  };

  struct State {
    DownloadStatus status = DownloadStatus::None;
    DownloadError error = DownloadError::None;
    // The last request's outcome; NOT_INITIALIZED when there is none to tell.
    Networking::Error networkError;
    // 0..1; never NaN. It stays where it was while the size is unknown.
    double progress = 0;
    // For an Available resource: the size of the file on disk.
    std::uint64_t downloadedBytes = 0;
    std::uint64_t totalBytes = 0;

    // "Status: {}, downloadError: {}, networkError {}, percent {}%".
    std::string toDebugString() const;
  };

  struct NotificationParams {
    bool notifyProgress = false;        // also report rising progress while Downloading/TryAgain
    std::set<DownloadStatus> statuses;  // the statuses to hear about
    double minProgressStep = 0;         // the smallest rise of progress that is reported
  };

  // Names of the values; an empty text for None and for values out of range.
  static std::string statusToString(DownloadStatus status);
  static std::string downloadErrorToString(DownloadError error);
  // The name of the code only, never the message.
  static std::string networkErrorToString(const Networking::Error& error);

  ~IRemoteResource() override = default;
  virtual State getCurrentState() const = 0;
  virtual const ResourceDescriptorBundle* getDescriptor() const = 0;
  // Subscribes `handler` (not owned; it must unregister before it is destroyed). The current state
  // is reported at once, on the calling thread, when its status is among params.statuses; later
  // changes are reported on the thread that made them (a download worker or a caller), in the
  // order they happened, with the resource's lock held: the handler must not call back into this
  // resource and must not throw. A handler already subscribed keeps its first params.
  virtual void registerEventHandler(IRemoteResourceEventHandler* handler,
                                    const NotificationParams& params) = 0;
  // After it returns, `handler` is not called again by this resource.
  virtual void unregisterEventHandler(IRemoteResourceEventHandler* handler) = 0;
};

// A subscriber of IRemoteResource (see registerEventHandler for the thread and lock rules).
class IRemoteResourceEventHandler {
 public:
  virtual ~IRemoteResourceEventHandler() = default;
  virtual void onStateChanged(IRemoteResource::State state,
                              const ResourceDescriptorBundle* bundle) = 0;
};

}  // namespace Orvane::App
