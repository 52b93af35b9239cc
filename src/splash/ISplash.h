#pragma once

#include <cstdint>
#include <string>

#include "src/splash/SplashPage.h"
#include "src/utils/ProcessState.h"

namespace Orvane {

// The splash window as the installer controller drives it. Every operation may be called from any
// thread: it does its window work on the main thread and returns once the window shows the change
// (on the main thread the work runs inside the call). Once the window's loop has ended, operations
// skip the window work and return at once; their callbacks still fire.
class ISplash {
 public:
  using Page = Orvane::SplashPage;
  using enum Orvane::SplashPage;

  // State of the window's close button; other values leave it unchanged.
  enum ButtonState : std::int32_t {
    ENABLED = 0,
    DISABLED = 1,
  };

  virtual ~ISplash() = default;

  // Main thread only: shows the window and runs its loop until Close. Never throws: a failure
  // inside the loop is reported and becomes OnExitButtonPressed(current page, reason).
  virtual void RunSplash() = 0;
  // Records the current page and fires OnScreenShown on the calling thread. Does not switch the
  // visible page: only the user does that.
  virtual void SetPage(Page page) = 0;
  // Download percent on the install page; 100 and above, or a negative value, switch it to the
  // installing display for good.
  virtual void UpdateProgress(int percent) = 0;
  // Window title and the start page's information; reveals the start page's controls.
  virtual void UpdateInstallerInfo() = 0;
  // Fires OnExitButtonPressed(current page, "USER") on the calling thread, then ends the loop.
  virtual void Close() = 0;
  // Stores the start page's image (never displayed).
  virtual void SetMainImage(std::string bytes) = 0;
  virtual void SetDefaultMainImage() = 0;
  // Stores a page's image and shows it when that page is the current install page.
  virtual void SetProgressImage(Page page, std::string bytes) = 0;
  virtual void SetDefaultProgressImage(Page page) = 0;
  // Does nothing.
  virtual void SetDefaultText(const std::string& text) = 0;
  virtual void SetCloseButtonState(ButtonState state) = 0;
  // Dialogs: each returns once the dialog is on screen (or dropped) and never waits for the answer,
  // which arrives on the main thread. They show one at a time; a request for a guarded dialog that
  // is already up is dropped. Closing a dialog without a button (Escape, the window manager) counts
  // as its Cancel button, or its only one.
  //
  // Once per splash: OnSomethingWrongPopupShown(English text), then OK reports
  // OnExitButtonPressed(current page, the same English text).
  virtual void ShowNoConnectionError() = 0;
  // Names the product; the state is not used. Guarded. OnSomethingWrongPopupShown("Retry dialog
  // shown"); Try Again: OnRetryPressed; Skip and Cancel: OnCancelPressed.
  virtual void ShowRetryDialog(const std::string& product, ProcessState state) = 0;
  // Does nothing.
  virtual void ShowPlatformRequiredDialog(const std::string& text) = 0;
  // A fixed English text; the argument is not used. Every call shows one.
  // OnSomethingWrongPopupShown("Already running dialog shown"); Ok does nothing.
  virtual void ShowInstallerAlreadyRunningDialog(const std::string& text) = 0;
  // The shortfall in megabytes; the path is not used. Guarded. Try Again: OnRetryPressed;
  // Cancel: OnExitButtonPressed(current page, "There is not enough space on drive").
  virtual void ShowNotEnoughDiskSpaceDialog(const std::string& path,
                                            unsigned long long requiredBytes,
                                            unsigned long long availableBytes) = 0;
  // A product still running stopped its install: asks to close it. Guarded. Enables the close
  // button, so that a run that cannot finish can always be ended. OnSomethingWrongPopupShown(
  // "Program is running dialog shown"); Try Again: OnRetryPressed; Cancel:
  // OnExitButtonPressed(current page, "Program is running dialog cancelled").
  virtual void ShowProgramIsRunningDialog(const std::string& product) = 0;
};

}  // namespace Orvane
