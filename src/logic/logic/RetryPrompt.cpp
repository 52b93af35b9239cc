#include "src/logic/logic/RetryPrompt.h"

#include <utility>

namespace Orvane {

RetryPrompt::Ask RetryPrompt::DownloadFailed(bool onInstallPage) {
  if (!onInstallPage) {
    pending_ = true;
    return Ask::kLater;
  }
  return Claim(downloadDialogs_);
}

RetryPrompt::Ask RetryPrompt::InstallFailed() {
  if (std::exchange(firstInstallFailure_, false)) {
    return Ask::kSilently;
  }
  return Claim(installDialogs_);
}

RetryPrompt::Ask RetryPrompt::ProductRunning() {
  return std::exchange(open_, true) ? Ask::kAlreadyOpen : Ask::kDialog;
}

// Giving up leaves the question counted as open: nothing asks again after it.
RetryPrompt::Ask RetryPrompt::Claim(int& shown) {
  if (std::exchange(open_, true)) {
    return Ask::kAlreadyOpen;
  }
  return shown++ >= kMaxRetryDialogs ? Ask::kGiveUp : Ask::kDialog;
}

}  // namespace Orvane
