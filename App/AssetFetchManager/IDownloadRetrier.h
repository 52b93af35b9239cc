#pragma once

#include "App/AssetFetchManager/IRemoteResource.h"

namespace Orvane::App {

// Decides whether a failed download attempt is tried again, and paces the retries.
//
// Threads: downloadFinished is called on the download worker that ran the attempt (several at
// once); check and getState on the download manager's retry thread. Implementations must be safe
// for concurrent use. check may call ISchedulableResource::scheduleRetry with its own lock held, so
// its lock comes before the resource's; downloadFinished is called without the resource's
// scheduling lock. Should not throw: an exception from check or getState is logged and the manager
// tries again later; one from downloadFinished ends that attempt in Error.
class IDownloadRetrier {
 public:
  // What check did.
  enum class CheckResult : int {
    Nothing = 0,   // no retry is due
    Issued = 1,    // one retry was scheduled
    MustWait = 2,  // a retry is due, but the caller must wait first (how long: getState)
  };
  // How retries are paced at the moment.
  enum class Pacing : int {
    Normal = 0,    // due retries go out at once
    Slow = 1,      // wait a few seconds before the next retry
    VerySlow = 2,  // wait about a minute before the next retry
  };

  virtual ~IDownloadRetrier() = default;
  // Hears the outcome of an attempt of `resource` (not owned; it lives as long as its scheduler,
  // which outlives the retrier's use of it); DownloadError::None is a success. True: the outcome
  // is final, no retry follows. False: the resource is queued for a retry that a later check
  // issues.
  virtual bool downloadFinished(ISchedulableResource* resource,
                                IRemoteResource::DownloadError error) = 0;
  // Issues the next due retry through ISchedulableResource::scheduleRetry, or tells the caller to
  // wait first; after a wait the next check issues it.
  virtual CheckResult check() = 0;
  virtual Pacing getState() const = 0;
};

}  // namespace Orvane::App
