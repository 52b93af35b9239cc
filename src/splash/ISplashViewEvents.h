#pragma once

namespace Orvane {

// What the view reports, on the main thread.
class ISplashViewEvents {
 public:
  virtual ~ISplashViewEvents() = default;

  virtual void OnInstallClicked() = 0;
  virtual void OnConsentToggled(bool checked) = 0;
  virtual void OnLicenceLinkClicked() = 0;
  virtual void OnLicenceOkClicked() = 0;
  virtual void OnLicenceBackClicked() = 0;
  // index into the names given to SetLanguages
  virtual void OnLanguageChosen(int index) = 0;
  // The window's close button; the window stays open.
  virtual void OnCloseRequested() = 0;
};

}  // namespace Orvane
