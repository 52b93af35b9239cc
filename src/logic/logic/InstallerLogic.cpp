#include "src/logic/logic/InstallerLogic.h"

#include <glog/logging.h>

#include <atomic>
#include <boost/algorithm/string/join.hpp>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/base/ProgramVersion.h"
#include "platform/crash/TrackException.h"
#include "platform/networking/LogSafe.h"
#include "src/logic/logic/ConfigFlow.h"
#include "src/logic/logic/ControllerContext.h"
#include "src/logic/logic/DownloadFlow.h"
#include "src/logic/logic/ElapsedMilliseconds.h"
#include "src/logic/logic/Events.h"
#include "src/logic/logic/InstallFlow.h"
#include "src/logic/logic/StagingUrl.h"
#include "src/utils/Settings.h"
#include "src/utils/Translater.h"

namespace Orvane {
namespace {

using Clock = std::chrono::steady_clock;
using Params = ControllerContext::Params;

// A callback's work, handed to the logic thread.
struct Task {
  std::function<void()> run;
};

}  // namespace

class InstallerLogic::Impl : public virtual ISplashEventObserver,
                             public virtual IInstallerExecutorObserver {
 public:
  explicit Impl(Collaborators collaborators);
  ~Impl() override;

  // Logic thread: the whole run, from the single-instance lock to closing the splash.
  void Start();
  // Main thread: the splash window's loop.
  void RunSplash() { splash_->RunSplash(); }
  // Main thread, once the splash loop has returned: makes sure the logic thread ends too.
  void EndRun() { eventLoop_->postEvent<StateChanged>(State::EXIT); }
  // True when the run could not start or failed for a missing part or an exception. Main thread,
  // once the logic thread has ended.
  bool Failed() const { return failed_; }
  // Any thread: ends the run as closing the window does, naming the page last shown.
  void RequestStop(const std::string& reason);

  // The window's callbacks: each is handled on the logic thread.
  void OnStartButtonPressed() override;
  void OnReadyButtonPressed() override;
  void OnExitButtonPressed(ISplash::Page page, const std::string& reason) override;
  void OnEulaOpenSucceeded() override;
  void OnEulaOpenFailed() override;
  void OnEulaShown() override;
  void OnEulaHidden() override;
  // Not fired by the splash: its Skip button fires OnCancelPressed.
  void OnSkipPressed() override;
  void OnRetryPressed() override;
  void OnCancelPressed() override;
  void OnSelectInstallFolderPressed() override {}
  void OnConsentCheckboxStateChanged(bool) override {}
  void OnScreenShown(ISplash::Page page, bool hasImage) override;
  void OnScreenImageAdded(ISplash::Page page) override;
  void OnSomethingWrongPopupShown(const std::string& reason) override;

  // OnProcessStarted comes inside Execute on the logic thread; OnProcessFinished on a runner's
  // waiting thread, and is posted.
  void OnProcessStarted(const std::string& name) override {
    OnLogic([this, name] { installs_->OnProcessStarted(name); });
  }
  void OnProcessFinished(const std::string& name, ProcessState state) override;

 private:
  void OnLogic(std::function<void()> handle);
  void RequestExit(ISplash::Page page, const std::string& reason);
  void LogStart() const;
  void RegisterHandlers();
  void RunUntilExit();
  void CloseSplash();
  void OnStateChanged(const StateChanged& event);
  void RetryInstall();
  void Track(std::string name, Params params = {}) {
    context_->Track(std::move(name), std::move(params));
  }

  Collaborators collaborators_;
  std::shared_ptr<EventLoop> eventLoop_;
  std::shared_ptr<IDownloadAdapter> downloadAdapter_;
  std::shared_ptr<IStatisticsTracker> statisticsTracker_;
  std::unique_ptr<IUrlGenerator> urlGenerator_;
  std::unique_ptr<ISplash> splash_;
  // The logic thread, once it runs: callbacks made on it are handled at once, all others are
  // posted to it.
  std::atomic<std::thread::id> logicThread_{};
  // Everything below belongs to the logic thread.
  std::unique_ptr<ControllerContext> context_;
  std::unique_ptr<InstallFlow> installs_;
  std::unique_ptr<DownloadFlow> downloads_;
  std::unique_ptr<ConfigFlow> config_;
  const Clock::time_point constructionTime_ = Clock::now();
  // Read by the main thread only once the logic thread has been joined.
  bool failed_ = false;
  // The page the splash last reported shown, named by a stop request.
  ISplash::Page page_ = static_cast<ISplash::Page>(0);
  // Once per controller, which is once per process in the program.
  bool startScreenShown_ = false;
  bool downloadScreenShown_ = false;
  bool startImageAdded_ = false;
};

InstallerLogic::Impl::Impl(Collaborators collaborators)
    : collaborators_(std::move(collaborators)), eventLoop_(std::make_shared<EventLoop>()) {
  if (!collaborators_.createDownloadAdapter || !collaborators_.createUrlGenerator ||
      !collaborators_.createSplash || !collaborators_.resolveVisitorId ||
      !collaborators_.createInstanceLock) {
    throw std::invalid_argument(
        "InstallerLogic needs a download adapter, a URL generator, a splash, a visitor "
        "identifier resolution and an instance lock");
  }
  downloadAdapter_ = collaborators_.createDownloadAdapter(eventLoop_);
  if (collaborators_.createStatisticsTracker) {
    statisticsTracker_ = collaborators_.createStatisticsTracker();
  }
  if (!statisticsTracker_) {
    LOG(WARNING) << "No statistics tracker: analytics events are not sent";
  }
  urlGenerator_ = collaborators_.createUrlGenerator();
  splash_ = collaborators_.createSplash(*this);
  context_.reset(new ControllerContext{
      *splash_, *eventLoop_, *downloadAdapter_, statisticsTracker_.get(),
      [this](ISplash::Page page, const std::string& reason) { RequestExit(page, reason); },
      Bundle{}});
  installs_ = std::make_unique<InstallFlow>(*context_, collaborators_, *this, failed_);
  downloads_ = std::make_unique<DownloadFlow>(*context_, *installs_);
  config_ = std::make_unique<ConfigFlow>(*context_, *downloads_, collaborators_, constructionTime_);
  LogStart();
  RegisterHandlers();
}

InstallerLogic::Impl::~Impl() {
  LOG(INFO) << "InstallerLogic::Impl destruction started";
  // The runners first: their waiting threads report to this object.
  config_.reset();
  downloads_.reset();
  installs_.reset();
  context_.reset();
  statisticsTracker_.reset();
  splash_.reset();
  LOG(INFO) << "InstallerLogic::Impl destructed";
}

void InstallerLogic::Impl::LogStart() const {
  LOG(INFO) << "Installer started";
  LOG(INFO) << "Version: " << Core::ProgramVersion();
  LOG(INFO) << "Build commit: " << Core::BuildCommit();
  LOG(INFO) << "DistribName: " << Core::LogSafeText(Settings::Text(Settings::ID::DISTRIB_NAME));
  LOG(INFO) << "Default locale: " << Translater::GetDefaultLocale() << ", available locales: ["
            << boost::algorithm::join(Translater::GetLocales(), ", ") << "]";
}

void InstallerLogic::Impl::RegisterHandlers() {
  eventLoop_->on<FinishDownload>([this](const FinishDownload& e) {
    e.item.type == DownloadType::CONFIG ? config_->OnFinished(e.item)
                                        : downloads_->OnFinished(e.item);
  });
  eventLoop_->on<StartDownload>([this](const StartDownload& e) { downloads_->OnStarted(e.item); });
  eventLoop_->on<UpdateProgressDownload>(
      [this](const UpdateProgressDownload& e) { downloads_->OnProgress(e.item); });
  eventLoop_->on<FailDownload>([this](const FailDownload& e) {
    e.item.type == DownloadType::CONFIG ? config_->OnFailed(e.item) : downloads_->OnFailed(e.item);
  });
  eventLoop_->on<StateChanged>([this](const StateChanged& e) { OnStateChanged(e); });
  eventLoop_->on<RetryPressed>([this](const RetryPressed&) { RetryInstall(); });
  eventLoop_->on<ProcessFinished>(
      [this](const ProcessFinished& e) { installs_->OnProcessFinished(e); });
  eventLoop_->on<Task>([](const Task& task) { task.run(); });
}

void InstallerLogic::Impl::Start() {
  logicThread_ = std::this_thread::get_id();
  std::unique_ptr<ILockableSync> lock;
  try {
    lock = collaborators_.createInstanceLock(Settings::Text(Settings::ID::BRAND) +
                                             Settings::Text(Settings::ID::PRODUCT_ID));
    config_->SetInstanceLocked(lock && lock->TryLock(0));
    RunUntilExit();
    // Install scripts still running are ended while the window still shows, before anything they
    // report to goes away.
    installs_->StopAll();
  } catch (const std::exception& e) {
    failed_ = true;
    Core::TrackException("InstallerLogic::Impl::Start", e.what());
  } catch (...) {
    failed_ = true;
    Core::TrackException("InstallerLogic::Impl::Start", "unknown exception");
  }
  // The run is over however it ended: the exit that closing the window reports is not a
  // cancellation.
  context_->exitRequested = true;
  CloseSplash();
}

void InstallerLogic::Impl::RunUntilExit() {
  const std::string displayName = Settings::Text(Settings::ID::PRODUCT_DISPLAY_NAME);
  LOG(INFO) << "Product display name = " << displayName;
  splash_->SetDefaultText(displayName);
  const std::string visitorId = collaborators_.resolveVisitorId(statisticsTracker_);
  Track("CONFIG_SCREEN_SHOWN", {{"INITIALIZATION_TIME", MillisecondsSince(constructionTime_)}});
  LOG(INFO) << "VisitorId used: " << visitorId;
  LOG(INFO) << "Preferred browser: " << Settings::Text(Settings::ID::PREFERRED_BROWSER);
  const std::string url = urlGenerator_->GenerateUrl(visitorId);
  LOG(INFO) << "Config URL used: " << LoggableUrl(url);
  config_->Download(StagedUrl(url));
  LOG(INFO) << "Main loop entered";
  eventLoop_->run();
}

void InstallerLogic::Impl::CloseSplash() {
  try {
    splash_->Close();
  } catch (const std::exception& e) {
    failed_ = true;
    Core::TrackException("ISplash::Close", e.what());
  }
}

void InstallerLogic::Impl::OnStateChanged(const StateChanged& event) {
  LOG(INFO) << "StateChanged Event Triggered! Data: " << static_cast<int>(event.state);
  State& state = context_->state;
  if (event.state == State::INSTALLING && state == State::INSTALLING) {
    // Installs that are already under way are not started again.
    return;
  }
  if (event.state == State::START_SCREEN && state == State::INSTALLING) {
    // The start controls show as soon as the configuration names the product, so an Install press
    // can be handled ahead of the start page's own state. Going back would leave the install page
    // waiting for a press it no longer offers.
    return;
  }
  state = event.state;
  if (event.state == State::INSTALLING) {
    splash_->SetPage(ISplash::PROGRESS);
    downloads_->OnInstallPage();
    if (context_->bundle.AllDownloaded()) {
      installs_->RunPass();
    }
  } else if (event.state == State::EXIT) {
    LOG(INFO) << "Main loop exited";
    eventLoop_->stop();
  }
}

// Every failed install again at once, every failed download again from scratch.
void InstallerLogic::Impl::RetryInstall() {
  std::vector<InstallerItem*> again;
  for (auto& item : context_->bundle) {
    if (item.Status() == InstallerStatus::INSTALL_FAILED) {
      item.Move(StatusChange::kInstallRetried);
      again.push_back(&item);
    } else if (item.Status() == InstallerStatus::DOWNLOAD_FAILED) {
      downloads_->Retry(item);
    }
  }
  installs_->Install(again);
}

// Runner's waiting thread: the result is handled on the logic thread, one at a time, so that
// results of products installing at once never race and exactly one of them ends the bundle.
void InstallerLogic::Impl::OnProcessFinished(const std::string& name, ProcessState state) {
  LOG(INFO) << name << " process finished with "
            << (state != ProcessState::SUCCESS ? "error" : "success");
  eventLoop_->postEvent<ProcessFinished>(name, state);
}

// Runs `handle` on the logic thread: at once when called there, else as a posted event.
void InstallerLogic::Impl::OnLogic(std::function<void()> handle) {
  if (std::this_thread::get_id() == logicThread_.load()) {
    handle();
  } else {
    eventLoop_->postEvent<Task>(std::move(handle));
  }
}

void InstallerLogic::Impl::OnStartButtonPressed() {
  OnLogic([this] {
    LOG(INFO) << "Start button pressed";
    eventLoop_->postEvent<StateChanged>(State::INSTALLING);
    Track("BUNDLE_EULA_ACCEPTED", {{"ACCEPTANCE_RESULT", "YES"}});
  });
}

void InstallerLogic::Impl::OnReadyButtonPressed() {
  OnLogic([this] {
    LOG(INFO) << "Ready button pressed";
    eventLoop_->postEvent<StateChanged>(State::EXIT);
  });
}

void InstallerLogic::Impl::OnExitButtonPressed(ISplash::Page page, const std::string& reason) {
  OnLogic([this, page, reason] { RequestExit(page, reason); });
}

void InstallerLogic::Impl::RequestStop(const std::string& reason) {
  OnLogic([this, reason] { RequestExit(page_, reason); });
}

void InstallerLogic::Impl::RequestExit(ISplash::Page page, const std::string& reason) {
  if (context_->state == State::EXIT || std::exchange(context_->exitRequested, true)) {
    return;
  }
  LOG(INFO) << "Exit button pressed";
  Track("BUNDLE_INSTALL_CANCELLED",
        {{"DOWNLOAD_ERROR_COUNT", std::to_string(context_->totalDownloadErrorCount)},
         {"INSTALL_ERROR_COUNT", std::to_string(context_->totalInstallErrorCount)},
         {"SCREEN", std::string(PageName(page))},
         {"ERROR_REASON", reason}});
  eventLoop_->postEvent<StateChanged>(State::EXIT);
}

void InstallerLogic::Impl::OnEulaOpenSucceeded() {
  OnLogic([this] { Track("BUNDLE_EULA_REQUESTED", {{"RESULT", "SUCCEEDED"}}); });
}

void InstallerLogic::Impl::OnEulaOpenFailed() {
  OnLogic([this] { Track("BUNDLE_EULA_REQUESTED", {{"RESULT", "FAILED"}}); });
}

void InstallerLogic::Impl::OnEulaShown() {
  OnLogic([this] { Track("BUNDLE_EULA_SHOWN"); });
}

void InstallerLogic::Impl::OnEulaHidden() {
  OnLogic([this] { Track("BUNDLE_EULA_HIDDEN"); });
}

void InstallerLogic::Impl::OnRetryPressed() {
  OnLogic([this] {
    context_->prompt.Answered();
    RetryInstall();
  });
}

// The first failed product is left out of the bundle; the products before it are installed. When
// that leaves nothing to install (every other product is installed), the run ends.
void InstallerLogic::Impl::OnSkipPressed() {
  OnLogic([this] {
    context_->prompt.Answered();
    std::vector<InstallerItem*> before;
    InstallerItem* failed = nullptr;
    for (auto& item : context_->bundle) {
      if (item.Status() == InstallerStatus::INSTALL_FAILED ||
          item.Status() == InstallerStatus::DOWNLOAD_FAILED) {
        failed = &item;
        break;
      }
      before.push_back(&item);
    }
    installs_->Install(before);
    if (failed) {
      LOG(INFO) << "Skipping " << Core::LogSafeText(failed->id);
      failed->Move(StatusChange::kSkipped);
    }
    installs_->EndIfAllInstalled();
  });
}

void InstallerLogic::Impl::OnCancelPressed() {
  OnLogic([this] {
    context_->prompt.Answered();
    splash_->SetPage(ISplash::CANCEL);
    RequestExit(ISplash::CANCEL, "Retry dialog cancelled!");
  });
}

void InstallerLogic::Impl::OnScreenShown(ISplash::Page page, bool hasImage) {
  OnLogic([this, page, hasImage] {
    page_ = page;
    Params params{{"DISPLAY_IMAGE", hasImage ? "YES" : "NO"}};
    if (page == ISplash::START) {
      params["INITIALIZATION_TIME"] = MillisecondsSince(constructionTime_);
      if (!std::exchange(startScreenShown_, true)) {
        Track("START_SCREEN_SHOWN", params);
      }
    } else if (page == ISplash::PROGRESS) {
      if (!std::exchange(downloadScreenShown_, true)) {
        Track("DOWNLOAD_SCREEN_SHOWN", params);
      }
    } else if (page == ISplash::WAIT) {
      Track("INSTALL_SCREEN_SHOWN", params);
    } else if (page == ISplash::READY) {
      Track("READY_SCREEN_SHOWN", params);
    }
  });
}

void InstallerLogic::Impl::OnScreenImageAdded(ISplash::Page page) {
  OnLogic([this, page] {
    if (page != ISplash::START || !std::exchange(startImageAdded_, true)) {
      Track("SCREEN_IMAGE_ADDED", {{"IMAGE_TYPE", std::string(PageName(page))}});
    }
  });
}

void InstallerLogic::Impl::OnSomethingWrongPopupShown(const std::string& reason) {
  OnLogic([this, reason] {
    Track("SOMETHING_WRONG_POPUP_SHOWN",
          {{"DOWNLOAD_ERROR_COUNT", std::to_string(context_->totalDownloadErrorCount)},
           {"INSTALL_ERROR_COUNT", std::to_string(context_->totalInstallErrorCount)},
           {"ERROR_REASON", reason}});
  });
}

InstallerLogic::InstallerLogic(Collaborators collaborators)
    : impl_(std::make_unique<Impl>(std::move(collaborators))) {}

InstallerLogic::~InstallerLogic() {
  if (thread_.joinable()) {
    try {
      thread_.join();
    } catch (const std::exception& e) {
      Core::TrackException("InstallerLogic join", e.what());
    }
  }
}

void InstallerLogic::RequestStop(const std::string& reason) { impl_->RequestStop(reason); }

bool InstallerLogic::Start() {
  bool failed = false;
  try {
    thread_ = std::thread([this] {
      try {
        impl_->Start();
      } catch (...) {
        // The run catches its own failures; this is for what comes after (closing the splash).
        Core::ReportCurrentException("The logic thread");
      }
    });
    impl_->RunSplash();
  } catch (const std::exception& e) {
    failed = true;
    Core::TrackException("InstallerLogic::Start", e.what());
  } catch (...) {
    failed = true;
    Core::TrackException("InstallerLogic::Start", "unknown exception");
  }
  impl_->EndRun();
  if (thread_.joinable()) {
    try {
      thread_.join();
    } catch (const std::exception& e) {
      failed = true;
      Core::TrackException("InstallerLogic join", e.what());
    }
  }
  return failed || impl_->Failed();
}

}  // namespace Orvane
