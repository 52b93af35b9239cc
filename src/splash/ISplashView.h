#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "src/splash/ISplashViewEvents.h"

namespace Orvane {

// The toolkit side of the splash window: three pages (0 start, 1 install, 2 licence) and alerts.
// Every method runs on the main thread. Texts are shown as plain text, never as markup.
class ISplashView {
 public:
  // The translated texts of all three pages.
  struct Texts {
    std::string version;
    std::string selectLanguage;
    std::string install;
    std::string acceptEula;
    std::string status;
    std::string eulaOk;
    std::string back;
  };

  enum class AlertStyle { Warning, Informational };

  // A window-modal alert. Buttons in order; the answer is 1000 + the index of the button clicked,
  // or -1 when the alert went away without one (closed by the window manager, for one). The Escape
  // key clicks the dismiss button.
  struct Alert {
    AlertStyle style = AlertStyle::Informational;
    std::string message;
    std::vector<std::string> buttons;
    size_t dismissButton = 0;
  };
  using AlertAnswer = std::function<void(int answer)>;

  virtual ~ISplashView() = default;

  // Where the view reports the user's actions; null stops the reports.
  virtual void SetEvents(ISplashViewEvents* events) = 0;

  virtual void SetWindowTitle(const std::string& title) = 0;
  virtual void SetTexts(const Texts& texts) = 0;
  // Replaces the licence text, which puts its reader back at the top.
  virtual void SetLicence(const std::string& text) = 0;
  // Fills the language box once; selected is an index into names.
  virtual void SetLanguages(const std::vector<std::string>& names, int selected) = 0;
  // Stops the loading indicator and shows the language box, Install button, checkbox and link.
  virtual void ShowStartControls() = 0;
  virtual void SetInstallEnabled(bool enabled) = 0;
  // Below 100: the download bar and the percent label.
  virtual void SetDownloadProgress(int percent) = 0;
  // Switches the install page to its installing display for good.
  virtual void ShowInstallationProgress() = 0;
  // Decodes the bytes and shows them on the install page; returns false (and keeps the old image)
  // when they are not an acceptable image.
  virtual bool ShowInstallImage(const std::string& bytes) = 0;
  virtual void SetCloseButtonEnabled(bool enabled) = 0;
  virtual void ShowPage(int index) = 0;
  // Puts the alert on screen and returns at once; alerts wait for each other, one on screen at a
  // time. The answer arrives later on the main thread.
  virtual void ShowAlert(const Alert& alert, AlertAnswer answer) = 0;
  virtual void ShowWindow() = 0;
  // Hides the window and takes its alerts away unanswered.
  virtual void HideWindow() = 0;
};

}  // namespace Orvane
