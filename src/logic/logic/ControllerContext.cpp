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

void ControllerContext::ShowRetryDialog(const InstallerItem& item, int& requested,
                                        const std::function<void()>& exhausted) {
  if (!ClaimRetryDialog(item)) {
    return;
  }
  if (requested++ >= kRetryDialogs) {
    exhausted();
    return;
  }
  splash.ShowRetryDialog(GetProductDisplayName(item),
                         item.executor ? item.executor->GetState() : ProcessState::NO_RESULT);
}

bool ControllerContext::ClaimRetryDialog(const InstallerItem& item) {
  if (std::exchange(retryDialogOpen, true)) {
    LOG(INFO) << "Retry dialog already shown; " << item.id << " is retried with its answer";
    return false;
  }
  return true;
}

std::string GetProductDisplayName(const InstallerItem& item) {
  return item.displayName.empty() ? Settings::Text(Settings::ID::PRODUCT_DISPLAY_NAME)
                                  : item.displayName;
}

}  // namespace Orvane
