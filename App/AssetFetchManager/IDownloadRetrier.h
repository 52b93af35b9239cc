#pragma once

#include "App/AssetFetchManager/IRemoteResource.h"

namespace Orvane::App {

// Decides whether a failed attempt is retried, and paces the retries. downloadFinished is called
// on download worker threads, check and getState on the download manager's retry thread.
class IDownloadRetrier {
 public:
  enum CheckResult : int { Nothing = 0, Issued = 1, MustWait = 2 };
  enum Pacing : int { Normal = 0, Slow = 1, VerySlow = 2 };

  virtual ~IDownloadRetrier() = default;
  // True: final, no retry follows. False: `resource` (not owned; it outlives the retrier's use)
  // is queued for a retry.
  virtual bool downloadFinished(ISchedulableResource* resource,
                                IRemoteResource::DownloadError error) = 0;
  // Issues the next due retry (through ISchedulableResource::scheduleRetry), or tells the caller
  // to wait first (getState says how long).
  virtual int check() = 0;
  virtual int getState() const = 0;
};

}  // namespace Orvane::App
