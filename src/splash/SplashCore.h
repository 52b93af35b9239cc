#pragma once

#include <boost/filesystem/path.hpp>
#include <functional>
#include <memory>
#include <string>

#include "src/splash/IMainThread.h"
#include "src/splash/ISplash.h"
#include "src/splash/ISplashEventObserver.h"
#include "src/splash/ISplashView.h"

namespace Orvane {

// The splash window's behaviour over a toolkit view: pages, images, progress, dialogs, texts and
// the callbacks to the controller. Window state lives on the main thread only; each call's data
// travels by value with its main-thread task. Construct and destroy it on the main thread; it owns
// the main thread and the view, and the observer must outlive it. It observes the settings (locale,
// product name and version) and only posts the window's work from there, never RunSync: the
// settings call observers under their notification lock, which the main thread may be waiting for.
class SplashCore final : public ISplash {
 public:
  struct Environment {
    // The licence text of the current locale; called on the main thread.
    std::function<std::string()> readLicence;
    // Written to INSTALL_FOLDER when the window is built.
    boost::filesystem::path installFolder;
  };

  SplashCore(ISplashEventObserver& observer, std::unique_ptr<IMainThread> mainThread,
             std::unique_ptr<ISplashView> view, Environment environment);
  ~SplashCore() override;
  SplashCore(const SplashCore&) = delete;
  SplashCore& operator=(const SplashCore&) = delete;

  void RunSplash() override;
  void SetPage(Page page) override;
  void UpdateProgress(int percent) override;
  void UpdateInstallerInfo() override;
  void Close() override;
  void SetMainImage(std::string bytes) override;
  void SetDefaultMainImage() override;
  void SetProgressImage(Page page, std::string bytes) override;
  void SetDefaultProgressImage(Page page) override;
  void SetDefaultText(const std::string& text) override;
  void SetCloseButtonState(ButtonState state) override;
  void ShowNoConnectionError() override;
  void ShowRetryDialog(const std::string& product, ProcessState state) override;
  void ShowPlatformRequiredDialog(const std::string& text) override;
  void ShowInstallerAlreadyRunningDialog(const std::string& text) override;
  void ShowNotEnoughDiskSpaceDialog(const std::string& path, unsigned long long requiredBytes,
                                    unsigned long long availableBytes) override;
  void ShowProgramIsRunningDialog(const std::string& product) override;

  // The figure of the disk-space dialog: the shortfall in whole decimal megabytes, at least 1.
  static long long RequiredMegabytes(unsigned long long requiredBytes,
                                     unsigned long long availableBytes);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane
