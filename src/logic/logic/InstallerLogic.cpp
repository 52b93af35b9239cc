#include "src/logic/logic/InstallerLogic.h"

#include <glog/logging.h>

#include <atomic>
#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <chrono>
#include <exception>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/base/ProgramVersion.h"
#include "platform/crash/TrackException.h"
#include "platform/networking/LogSafe.h"
#include "src/logic/logic/ConfigParser.h"
#include "src/logic/logic/ControllerContext.h"
#include "src/logic/logic/DownloadFlow.h"
#include "src/logic/logic/ElapsedMilliseconds.h"
#include "src/logic/logic/Events.h"
#include "src/logic/logic/IConfigParserObserver.h"
#include "src/logic/logic/InstallFlow.h"
#include "src/logic/logic/StagingUrl.h"
#include "src/utils/PlatformUtils.h"
#include "src/utils/Settings.h"
#include "src/utils/Translater.h"
#include "src/utils/Utils.h"

namespace Orvane {
namespace {

using Clock = std::chrono::steady_clock;
using Event = Tracking::Instant::Event;
using Params = ControllerContext::Params;

constexpr const char* kLocalePlaceholder = "--locale--";

// A callback's work, handed to the logic thread.
struct Task {
  std::function<void()> run;
};

std::string Milliseconds(Clock::time_point since) {
  return std::to_string(ElapsedMilliseconds(since, Clock::now()));
}

std::string JoinedNames(const ValidationErrorInfo& info) {
  return boost::algorithm::join(info.names, ", ");
}

}  // namespace

class InstallerLogic::Impl : public virtual ISplashEventObserver,
                             public virtual IInstallerExecutorObserver,
                             public virtual IConfigParserObserver {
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
  void OnSkipPressed() override {}
  void OnRetryPressed() override;
  void OnCancelPressed() override;
  void OnSelectInstallFolderPressed() override {}
  void OnConsentCheckboxStateChanged(bool) override {}
  void OnScreenShown(ISplash::Page page, bool hasImage) override;
  void OnScreenImageAdded(ISplash::Page page) override;
  void OnSomethingWrongPopupShown(const std::string& reason) override;

  // OnProcessStarted comes inside Execute on the logic thread; OnProcessFinished on a runner's
  // waiting thread, and is posted.
  void OnProcessStarted(const std::string& name) override { installs_->OnProcessStarted(name); }
  void OnProcessFinished(const std::string& name, ProcessState state) override;

  // The configuration parser's callbacks, inside TryParseConfig on the logic thread.
  void OnConfigNameParsed(const std::string& name) override;
  void OnInstallerParsed(InstallerItem&& item) override;
  void OnSplashImageParsed(ISplash::Page page, std::string&& url) override;
  void OnStatisticsParsed(const std::string& url, const std::string& id,
                          const std::string& targetApplicationId) override;
  void OnConfigParsed(const ValidationErrorsMap& errors) override;
  void OnFailedToParseConfig(const ValidationErrorsMap& errors) override;
  void OnFailedToParseDefaultConfig(const ValidationErrorsMap& errors) override;
  void OnConfigReady() override;

 private:
  void OnLogic(std::function<void()> handle);
  void RequestExit(ISplash::Page page, const std::string& reason);
  void LogStart() const;
  void RegisterHandlers();
  void RunUntilExit();
  void CloseSplash();
  void OnStateChanged(const StateChanged& event);
  void RetryInstall();
  void OnConfigFinished(const DownloadItem& download);
  void OnConfigFailed(const DownloadItem& download);
  bool TryParseConfig(const DownloadItem& item, Event&& event, bool (ConfigParser::*parse)());
  bool ProcessConfigParserErrorInfo(const ValidationErrorsMap& errors);
  void Track(std::string name, Params params = {}) { context_->Track(std::move(name), params); }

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
  bool singleInstanceLocked_ = false;
  Clock::time_point constructionTime_;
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
      [this](ISplash::Page page, const std::string& reason) { RequestExit(page, reason); }});
  installs_ = std::make_unique<InstallFlow>(*context_, collaborators_, *this, failed_);
  downloads_ = std::make_unique<DownloadFlow>(*context_, *installs_);
  constructionTime_ = Clock::now();
  LogStart();
  RegisterHandlers();
}

InstallerLogic::Impl::~Impl() {
  LOG(INFO) << "InstallerLogic::Impl destruction started";
  // The runners first: their waiting threads report to this object.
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
    e.item.type == DownloadType::CONFIG ? OnConfigFinished(e.item) : downloads_->OnFinished(e.item);
  });
  eventLoop_->on<StartDownload>([this](const StartDownload& e) { downloads_->OnStarted(e.item); });
  eventLoop_->on<UpdateProgressDownload>(
      [this](const UpdateProgressDownload& e) { downloads_->OnProgress(e.item); });
  eventLoop_->on<FailDownload>([this](const FailDownload& e) {
    e.item.type == DownloadType::CONFIG ? OnConfigFailed(e.item) : downloads_->OnFailed(e.item);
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
    singleInstanceLocked_ = lock && lock->TryLock(0);
    RunUntilExit();
    // Install scripts still running are waited for while the window still shows, before anything
    // they report to goes away.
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
  Track("CONFIG_SCREEN_SHOWN", {{"INITIALIZATION_TIME", Milliseconds(constructionTime_)}});
  LOG(INFO) << "VisitorId used: " << visitorId;
  LOG(INFO) << "Preferred browser: " << Settings::Text(Settings::ID::PREFERRED_BROWSER);
  const std::string url = urlGenerator_->GenerateUrl(visitorId);
  LOG(INFO) << "Config URL used: " << LoggableUrl(url);
  downloadAdapter_->download(DownloadItem(DownloadType::CONFIG, "config", StagedUrl(url)));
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
    if (item.status == InstallerStatus::INSTALL_FAILED) {
      item.status = InstallerStatus::DOWNLOADED;
      again.push_back(&item);
    } else if (item.status == InstallerStatus::DOWNLOAD_FAILED) {
      downloads_->Retry(item);
    }
  }
  installs_->Install(again);
}

void InstallerLogic::Impl::OnConfigFinished(const DownloadItem& download) {
  TryParseConfig(download, Event{"CONFIG_DOWNLOAD_COMPLETED", {}}, &ConfigParser::ParseConfig);
}

void InstallerLogic::Impl::OnConfigFailed(const DownloadItem& download) {
  const FailureTexts texts = TextsOf(download.state);
  Event failed{"CONFIG_DOWNLOAD_FAILED",
               {{"CURL_ERROR", texts.network}, {"DOWNLOAD_ERROR", texts.download}}};
  if (!TryParseConfig(download, std::move(failed), &ConfigParser::ParseDefaultConfig)) {
    downloads_->ShowNoConnectionPopup();
  }
}

bool InstallerLogic::Impl::TryParseConfig(const DownloadItem& item, Event&& event,
                                          bool (ConfigParser::*parse)()) {
  Settings::Set(Settings::ID::CONFIG_FILE, item.path.string());
  Track(std::move(event.name), std::move(event.params));
  ConfigParser parser(*this, item.path);
  return (parser.*parse)();
}

bool InstallerLogic::Impl::ProcessConfigParserErrorInfo(const ValidationErrorsMap& errors) {
  bool configUpdated = false;
  for (const auto& [kind, info] : errors) {
    if (kind == ValidationErrors::MISSING_TAG) {
      Track("WI_CONFIG_GET_PARAM_ERROR", {{"WI_CONFIG_GET_PARAM_NAME", JoinedNames(info)}});
    } else if (kind == ValidationErrors::INVALID_FIELD) {
      Track("WI_CONFIG_GET_FEATURE_ERROR", {{"WI_CONFIG_GET_FEATURE_NAME", JoinedNames(info)},
                                            {"WI_CONFIG_GET_PARAM_NAME", info.tag}});
    } else if (kind == ValidationErrors::CONFIG_CHANGED) {
      configUpdated = true;
    }
  }
  return configUpdated;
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
    context_->retryDialogOpen = false;
    RetryInstall();
  });
}

void InstallerLogic::Impl::OnCancelPressed() {
  OnLogic([this] {
    context_->retryDialogOpen = false;
    splash_->SetPage(ISplash::CANCEL);
    RequestExit(ISplash::CANCEL, "Retry dialog cancelled!");
  });
}

void InstallerLogic::Impl::OnScreenShown(ISplash::Page page, bool hasImage) {
  OnLogic([this, page, hasImage] {
    page_ = page;
    Params params{{"DISPLAY_IMAGE", hasImage ? "YES" : "NO"}};
    if (page == ISplash::START) {
      params["INITIALIZATION_TIME"] = Milliseconds(constructionTime_);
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

void InstallerLogic::Impl::OnConfigNameParsed(const std::string& name) {
  Settings::Set(Settings::ID::CONFIG_NAME, name);
}

void InstallerLogic::Impl::OnInstallerParsed(InstallerItem&& item) {
  if (!singleInstanceLocked_) {
    // Another installer of this bundle runs: this one closes once the configuration is read and
    // must not fetch anything meanwhile.
    LOG(INFO) << "Not downloading " << item.id << ": the bundle is installing already";
    return;
  }
  for (const auto& [key, value] : item.parameters) {
    if (key.ends_with("exe_name")) {
      item.exeName = value;
    } else if (item.displayName.empty() && key.ends_with("uninstall_registry_key_name")) {
      item.displayName = value;
    }
  }
  if (item.autodetectArch && item.url.find("x86_64") != std::string::npos &&
      collaborators_.isRunningTranslated && collaborators_.isRunningTranslated()) {
    boost::algorithm::replace_all(item.url, "/x86_64/", "/arm64/");
    Track("PRODUCT_ARCH_CHANGED", {{"PRODUCT_NAME", item.id}});
  }
  // A visitor identifier that is not fit for a file name is left out of it.
  std::string fileName;
  if (const std::string visitorId = Settings::Text(Settings::ID::VISITOR_ID); !visitorId.empty()) {
    fileName = Util::GetVisitorIDTag() + visitorId + "_";
  }
  fileName += Util::GetPreferredBrowserInfo().second;
  item.status = InstallerStatus::DOWNLOADING;
  item.localPath = Util::CreateTempPath(Util::GetTempDir(), "dmg", fileName);
  item.startTime = Clock::now();
  if (context_->firstDownloadStartTime == Clock::time_point{}) {
    context_->firstDownloadStartTime = item.startTime;
  }
  downloads_->Request(item);
  context_->bundle.Add(std::move(item));
}

void InstallerLogic::Impl::OnSplashImageParsed(ISplash::Page page, std::string&& url) {
  if (!singleInstanceLocked_) {
    return;
  }
  boost::algorithm::replace_all(url, kLocalePlaceholder, Settings::CurrentLocale());
  // A file of its own per page: images of the same name in different folders never meet.
  const std::string id = std::string(PageName(page));
  downloadAdapter_->download(DownloadItem(
      DownloadType::IMAGE, id, url, Util::CreateTempPath(Util::GetTempDir(), "png", "_" + id)));
}

void InstallerLogic::Impl::OnStatisticsParsed(const std::string& url, const std::string& id,
                                              const std::string& targetApplicationId) {
  if (statisticsTracker_) {
    statisticsTracker_->Initialize(url, id, targetApplicationId);
  }
}

void InstallerLogic::Impl::OnConfigParsed(const ValidationErrorsMap& errors) {
  Track(ProcessConfigParserErrorInfo(errors) ? "WI_CONFIG_FILE_UPDATED"
                                             : "WI_CONFIG_FILE_NOT_UPDATED");
}

void InstallerLogic::Impl::OnFailedToParseConfig(const ValidationErrorsMap& errors) {
  ProcessConfigParserErrorInfo(errors);
}

void InstallerLogic::Impl::OnFailedToParseDefaultConfig(const ValidationErrorsMap&) {
  RequestExit(static_cast<ISplash::Page>(0), "Failed to parse default JSON config.");
}

void InstallerLogic::Impl::OnConfigReady() {
  LOG(INFO) << "Config parsed";
  const std::string browser =
      Settings::Get<std::string>(Settings::ID::PREFERRED_BROWSER, std::string("UNDEFINED"));
  Track("BUNDLE_INSTALL_STARTED",
        {{"INITIALIZATION_TIME", Milliseconds(constructionTime_)}, {"PREFERRED_BROWSER", browser}});
  if (!singleInstanceLocked_) {
    LOG(INFO) << "Bundle " << Settings::Text(Settings::ID::PRODUCT_ID) << " already installing";
    Track("BUNDLE_INSTALL_REPEATED_DETECTED");
    if (collaborators_.bringToFront) {
      collaborators_.bringToFront();
    }
    RequestExit(static_cast<ISplash::Page>(0),
                "Self-closing another WI: installer for bundle " +
                    Settings::Text(Settings::ID::PRODUCT_DISPLAY_NAME) + " already running.");
    return;
  }
  splash_->UpdateInstallerInfo();
  context_->bundle.SortByInstallOrder();
  // Queued before the page is shown, so that an Install press on it is handled after it.
  eventLoop_->postEvent<StateChanged>(State::START_SCREEN);
  splash_->SetPage(ISplash::START);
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
    thread_ = std::thread([this] { impl_->Start(); });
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
