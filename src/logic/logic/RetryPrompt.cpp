/*
 * Questions pass through Open, and Claim adds a budget per dialog kind on top, so a failure that
 * meets an open question uses up none of it.
 */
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

RetryPrompt::Ask RetryPrompt::ProductRunning() { return Open(); }

RetryPrompt::Ask RetryPrompt::NoRoom() { return Open(); }

RetryPrompt::Ask RetryPrompt::Open() {
  return std::exchange(open_, true) ? Ask::kAlreadyOpen : Ask::kDialog;
}

// Giving up leaves the question counted as open: nothing asks again after it.
RetryPrompt::Ask RetryPrompt::Claim(int& shown) {
  const Ask ask = Open();
  if (ask != Ask::kDialog) {
    return ask;
  }
  // With kMaxRetryDialogs at 3, calls that find `shown` at 0, 1 and 2 get the dialog, and one that
  // finds 3 gives up.
  return shown++ >= kMaxRetryDialogs ? Ask::kGiveUp : Ask::kDialog;
}

}  // namespace Orvane
