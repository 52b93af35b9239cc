/*
 * Decides after each finished attempt whether a failed resource is queued for another try, and
 * hands queued resources back one at a time. downloadFinished fills the queue and check drains it
 * by calling scheduleRetry; both work on the same failure records, retry count and pacing under
 * one mutex. One success resets the pacing for the whole retrier, but the failure count of that
 * resource alone.
 */
#include "App/AssetFetchManager/DownloadRetrier.h"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace Orvane::App {

using Error = IRemoteResource::DownloadError;

struct DownloadRetrier::Impl {
  struct FailInfo {
    Error lastError = Error::None;
    std::int64_t failures = 0;
  };

  explicit Impl(const Params& params) : params(params) {}

  // Requires mutex held: the next queued resource that has not succeeded meanwhile.
  ISchedulableResource* takeDue() {
    while (!queue.empty()) {
      ISchedulableResource* resource = queue.front();
      queue.pop_front();
      if (failInfo[resource].lastError != Error::None) return resource;
    }
    return nullptr;
  }

  const Params params;
  mutable std::mutex mutex;
  std::deque<ISchedulableResource*> queue;
  std::int64_t issued = 0;
  bool waited = false;
  Pacing pacing = Pacing::Normal;
  std::unordered_map<ISchedulableResource*, FailInfo> failInfo;
};

DownloadRetrier::DownloadRetrier(const Params& params) : impl_(std::make_unique<Impl>(params)) {}

DownloadRetrier::~DownloadRetrier() = default;

bool DownloadRetrier::downloadFinished(ISchedulableResource* resource, Error error) {
  std::lock_guard lock(impl_->mutex);
  Impl::FailInfo& info = impl_->failInfo[resource];
  info.lastError = error;
  if (error == Error::None) {
    impl_->issued = 0;
    impl_->pacing = Pacing::Normal;
    info.failures = 0;
    return true;
  }
  if (error == Error::Cancelled || error == Error::NoSpaceLeft) return true;
  ++info.failures;
  const std::int64_t limit = error == Error::InternetConnectionLost
                                 ? impl_->params.maxConnectionLostRetries
                                 : impl_->params.maxRetries;
  // With maxRetries 1, the first failure compares 1 > 1 and is queued; the second compares 2 > 1
  // and is final.
  if (info.failures > limit) return true;
  impl_->queue.push_back(resource);
  return false;
}

IDownloadRetrier::CheckResult DownloadRetrier::check() {
  std::lock_guard lock(impl_->mutex);
  ISchedulableResource* resource = impl_->takeDue();
  if (resource == nullptr) return CheckResult::Nothing;
  // While pacing is on, the first check puts the resource back in front and asks for a wait; the
  // flag lets the next check issue it.
  if (!impl_->waited && impl_->pacing != Pacing::Normal) {
    impl_->waited = true;
    impl_->queue.push_front(resource);
    return CheckResult::MustWait;
  }
  impl_->waited = false;
  const std::int64_t issued = ++impl_->issued;
  // With the defaults 2 and 10, the third retry without a success sets Slow and the eleventh
  // VerySlow; the new pace first delays the retry after it.
  if (issued > impl_->params.slowPacingAfter && impl_->pacing == Pacing::Normal) {
    impl_->pacing = Pacing::Slow;
  } else if (issued > impl_->params.verySlowPacingAfter) {
    impl_->pacing = Pacing::VerySlow;
  }
  resource->scheduleRetry();
  return CheckResult::Issued;
}

IDownloadRetrier::Pacing DownloadRetrier::getState() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->pacing;
}

}  // namespace Orvane::App
