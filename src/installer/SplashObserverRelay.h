#pragma once

#include <atomic>
#include <string>

#include "src/splash/ISplashEventObserver.h"

namespace Orvane {

// Stands between the splash and the controller: passes every callback on, on the thread it came
// on, and remembers the page last shown, so that a stop requested from outside the window is
// reported as the window's close confirmation reports it.
class SplashObserverRelay : public ISplashEventObserver {
 public:
  // The controller. Set once, by the splash factory, before the splash fires anything.
  void setTarget(ISplashEventObserver& target);
  // OnExitButtonPressed with the page last shown and `reason`. Any thread; nothing before a target
  // is set.
  void requestExit(const std::string& reason);

  void OnStartButtonPressed() override;
  void OnReadyButtonPressed() override;
  void OnExitButtonPressed(SplashPage page, const std::string& reason) override;
  void OnEulaOpenSucceeded() override;
  void OnEulaOpenFailed() override;
  void OnEulaShown() override;
  void OnEulaHidden() override;
  void OnSkipPressed() override;
  void OnRetryPressed() override;
  void OnCancelPressed() override;
  void OnSelectInstallFolderPressed() override;
  void OnConsentCheckboxStateChanged(bool checked) override;
  void OnScreenShown(SplashPage page, bool hasImage) override;
  void OnScreenImageAdded(SplashPage page) override;
  void OnSomethingWrongPopupShown(const std::string& reason) override;

 private:
  ISplashEventObserver& target() const { return *target_.load(); }

  std::atomic<ISplashEventObserver*> target_{nullptr};
  std::atomic<SplashPage> page_{static_cast<SplashPage>(0)};
};

}  // namespace Orvane
