#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "src/splash/ISplashView.h"

class QMessageBox;

namespace Orvane {

class InstallPage;
class LicencePage;
class SplashWindow;
class StartPage;

// The splash window on Qt Widgets. Needs a QApplication; main thread only. Alerts are window-modal
// message boxes, one on screen at a time, in the order asked. What the first page needs only once
// it is painted (its icon, the texts placed by their measured width) and the licence page are
// built once the window is shown, or before when asked for, so that the first window waits for
// none of them.
class QtSplashView final : public ISplashView {
 public:
  // iconPath: the product icon beside the name; no icon when it is not a readable PNG or JPEG.
  explicit QtSplashView(const std::string& iconPath);
  ~QtSplashView() override;
  QtSplashView(const QtSplashView&) = delete;
  QtSplashView& operator=(const QtSplashView&) = delete;

  void SetEvents(ISplashViewEvents* events) override;
  void SetWindowTitle(const std::string& title) override;
  void SetTexts(const Texts& texts) override;
  void SetLicence(const std::string& text) override;
  void SetLanguages(const std::vector<std::string>& names, int selected) override;
  void ShowStartControls() override;
  void SetInstallEnabled(bool enabled) override;
  void SetDownloadProgress(int percent) override;
  void ShowInstallationProgress() override;
  bool ShowInstallImage(const std::string& bytes) override;
  void SetCloseButtonEnabled(bool enabled) override;
  void ShowPage(int index) override;
  void ShowAlert(const Alert& alert, AlertAnswer answer) override;
  void ShowWindow() override;
  void HideWindow() override;

 private:
  // Builds what waits for the window; does nothing the second time.
  void Complete();
  void BuildLicencePage();
  // A callback that passes its arguments to `event` of the current events, if any.
  template <typename Event>
  auto Report(Event event);
  void ShowNextAlert();
  void DropAlerts();

  ISplashViewEvents* events_ = nullptr;
  std::unique_ptr<SplashWindow> window_;
  StartPage* start_;
  InstallPage* install_;
  LicencePage* licence_ = nullptr;
  // What the licence page shows once it is built.
  std::string licenceText_;
  std::string licenceOk_;
  std::string licenceBack_;
  std::deque<std::pair<Alert, AlertAnswer>> pendingAlerts_;
  QMessageBox* currentAlert_ = nullptr;
};

}  // namespace Orvane
