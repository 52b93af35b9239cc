#pragma once

#include <string>

#include "src/splash/SplashPage.h"

namespace Orvane {

// The user's actions and the splash's notifications, implemented by the installer controller.
// OnScreenShown and OnScreenImageAdded run on the thread that made the ISplash call; the
// OnExitButtonPressed of ISplash::Close runs on the thread that called Close; every other callback
// runs on the main thread. Exceptions thrown by a callback end the splash's loop (reported like a
// failure inside RunSplash).
class ISplashEventObserver {
 public:
  virtual ~ISplashEventObserver() = default;

  virtual void OnStartButtonPressed() = 0;
  // Never fired by this splash.
  virtual void OnReadyButtonPressed() = 0;
  virtual void OnExitButtonPressed(SplashPage page, const std::string& reason) = 0;
  // Never fired by this splash.
  virtual void OnEulaOpenSucceeded() = 0;
  // Never fired by this splash.
  virtual void OnEulaOpenFailed() = 0;
  virtual void OnEulaShown() = 0;
  virtual void OnEulaHidden() = 0;
  // Never fired by this splash: Skip in the retry dialog fires OnCancelPressed.
  virtual void OnSkipPressed() = 0;
  virtual void OnRetryPressed() = 0;
  virtual void OnCancelPressed() = 0;
  // Never fired by this splash.
  virtual void OnSelectInstallFolderPressed() = 0;
  virtual void OnConsentCheckboxStateChanged(bool checked) = 0;
  virtual void OnScreenShown(SplashPage page, bool hasImage) = 0;
  virtual void OnScreenImageAdded(SplashPage page) = 0;
  virtual void OnSomethingWrongPopupShown(const std::string& reason) = 0;
};

}  // namespace Orvane
