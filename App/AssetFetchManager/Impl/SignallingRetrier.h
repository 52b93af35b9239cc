#pragma once

#include <memory>

#include "App/AssetFetchManager/IDownloadRetrier.h"
#include "App/AssetFetchManager/Impl/WakeSignal.h"

namespace Orvane::App {

// Passes everything to a retrier and wakes the retry loop whenever a resource is queued for a
// retry, so that a retry never waits for other transfers to end.
class SignallingRetrier : public IDownloadRetrier {
 public:
  SignallingRetrier(std::shared_ptr<IDownloadRetrier> inner, std::shared_ptr<WakeSignal> signal)
      : inner_(std::move(inner)), signal_(std::move(signal)) {}

  bool downloadFinished(ISchedulableResource* resource,
                        IRemoteResource::DownloadError error) override {
    const bool final = inner_->downloadFinished(resource, error);
    if (!final) signal_->notify();
    return final;
  }
  CheckResult check() override { return inner_->check(); }
  Pacing getState() const override { return inner_->getState(); }

 private:
  const std::shared_ptr<IDownloadRetrier> inner_;
  const std::shared_ptr<WakeSignal> signal_;
};

}  // namespace Orvane::App
