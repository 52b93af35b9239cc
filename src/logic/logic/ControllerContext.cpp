/*
 * Gives the download and install handling one way to send tracking events, to put a retry decision
 * on screen and to name a product to the user. The decision itself is made by the prompt before
 * AskRetry is called; AskRetry only carries it out.
 */
#include "src/logic/logic/ControllerContext.h"

#include <glog/logging.h>

#include <utility>

#include "src/install/IInstallerExecutor.h"
#include "src/utils/Settings.h"

namespace Orvane {

void ControllerContext::Track(std::string name, Params params) const {
  if (tracker) {
    tracker->TrackEvent(Tracking::Instant::Event{std::move(name), std::move(params)});
  }
}

void ControllerContext::AskRetry(RetryPrompt::Ask ask, const InstallerItem& item,
                                 const std::function<void()>& giveUp) {
  switch (ask) {
    case RetryPrompt::Ask::kDialog:
      // An item without an executor has no process state to show, so NO_RESULT takes its place and
      // the null pointer is not followed.
      splash.ShowRetryDialog(GetProductDisplayName(item),
                             item.executor ? item.executor->GetState() : ProcessState::NO_RESULT);
      break;
    case RetryPrompt::Ask::kAlreadyOpen:
      LOG(INFO) << "A question is on screen; " << item.id << " is retried with its answer";
      break;
    case RetryPrompt::Ask::kGiveUp:
      giveUp();
      break;
    case RetryPrompt::Ask::kLater:
    case RetryPrompt::Ask::kSilently:
      break;
  }
}

std::string GetProductDisplayName(const InstallerItem& item) {
  return item.displayName.empty() ? Settings::Text(Settings::ID::PRODUCT_DISPLAY_NAME)
                                  : item.displayName;
}

}  // namespace Orvane
