/*
 * Forwards splash callbacks to the controller through an atomic pointer and keeps the page last
 * shown, so that an exit asked for elsewhere can carry it. The callbacks dereference the pointer
 * unchecked, so setTarget must come before the first of them; requestExit alone tests it.
 */
#include "src/installer/SplashObserverRelay.h"

namespace Orvane {

void SplashObserverRelay::setTarget(ISplashEventObserver& target) { target_ = &target; }

void SplashObserverRelay::requestExit(const std::string& reason) {
  // Until the first OnScreenShown the page sent is the initial value 0. A request without a target
  // is dropped, not kept for later.
  if (target_.load() != nullptr) target().OnExitButtonPressed(page_, reason);
}

void SplashObserverRelay::OnStartButtonPressed() { target().OnStartButtonPressed(); }

void SplashObserverRelay::OnReadyButtonPressed() { target().OnReadyButtonPressed(); }

void SplashObserverRelay::OnExitButtonPressed(SplashPage page, const std::string& reason) {
  target().OnExitButtonPressed(page, reason);
}

void SplashObserverRelay::OnEulaOpenSucceeded() { target().OnEulaOpenSucceeded(); }

void SplashObserverRelay::OnEulaOpenFailed() { target().OnEulaOpenFailed(); }

void SplashObserverRelay::OnEulaShown() { target().OnEulaShown(); }

void SplashObserverRelay::OnEulaHidden() { target().OnEulaHidden(); }

void SplashObserverRelay::OnSkipPressed() { target().OnSkipPressed(); }

void SplashObserverRelay::OnRetryPressed() { target().OnRetryPressed(); }

void SplashObserverRelay::OnCancelPressed() { target().OnCancelPressed(); }

void SplashObserverRelay::OnSelectInstallFolderPressed() {
  target().OnSelectInstallFolderPressed();
}

void SplashObserverRelay::OnConsentCheckboxStateChanged(bool checked) {
  target().OnConsentCheckboxStateChanged(checked);
}

void SplashObserverRelay::OnScreenShown(SplashPage page, bool hasImage) {
  // Stored before forwarding, so an exit requested while the target still handles this call
  // already carries the new page.
  page_ = page;
  target().OnScreenShown(page, hasImage);
}

void SplashObserverRelay::OnScreenImageAdded(SplashPage page) { target().OnScreenImageAdded(page); }

void SplashObserverRelay::OnSomethingWrongPopupShown(const std::string& reason) {
  target().OnSomethingWrongPopupShown(reason);
}

}  // namespace Orvane
