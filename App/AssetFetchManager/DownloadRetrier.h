#pragma once

#include <cstdint>
#include <memory>

#include "App/AssetFetchManager/IDownloadRetrier.h"

namespace Orvane::App {

// Retries failed resources up to a per-resource limit and paces them: after slowPacingAfter
// retries without a success in between the caller waits a few seconds per retry, after
// verySlowPacingAfter about a minute. One failure counter per resource, cleared only by its
// success. Cancelled and NoSpaceLeft are final at once. Safe for concurrent use; check() holds the
// retrier's lock while it schedules a resource.
class DownloadRetrier : public IDownloadRetrier {
 public:
  struct Params {
    std::int64_t maxRetries = 1;
    std::int64_t maxConnectionLostRetries = 20;
    std::int64_t slowPacingAfter = 2;
    std::int64_t verySlowPacingAfter = 10;
  };

  explicit DownloadRetrier(const Params& params);
  ~DownloadRetrier() override;
  DownloadRetrier(const DownloadRetrier&) = delete;
  DownloadRetrier& operator=(const DownloadRetrier&) = delete;

  bool downloadFinished(ISchedulableResource* resource,
                        IRemoteResource::DownloadError error) override;
  CheckResult check() override;
  Pacing getState() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Never retries: every outcome is final.
class DownloadRetrierStub : public IDownloadRetrier {
 public:
  bool downloadFinished(ISchedulableResource*, IRemoteResource::DownloadError) override {
    return true;
  }
  CheckResult check() override { return CheckResult::Nothing; }
  Pacing getState() const override { return Pacing::Normal; }
};

}  // namespace Orvane::App
