#include "src/logic/logic/InstallerLogic.h"

#include <glog/logging.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <chrono>
#include <exception>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/base/ProgramVersion.h"
#include "platform/crash/TrackException.h"
#include "platform/networking/Url.h"
#include "src/logic/logic/ConfigParser.h"
#include "src/logic/logic/ElapsedMilliseconds.h"
#include "src/logic/logic/Events.h"
#include "src/logic/logic/IConfigParserObserver.h"
#include "src/logic/logic/StagingUrl.h"
#include "src/utils/PlatformUtils.h"
#include "src/utils/Settings.h"
#include "src/utils/Translater.h"
#include "src/utils/Utils.h"

namespace Orvane {
namespace {

using Clock = std::chrono::steady_clock;
using Event = Tracking::Instant::Event;
using Params = std::map<std::string, std::string>;

constexpr const char* kLocalePlaceholder = "--locale--";

constexpr std::array<std::pair<ISplash::Page, std::string_view>, 7> kPageNames{{
    {ISplash::START, "START"},
    {ISplash::SETTINGS, "SETTINGS"},
    {ISplash::EULA, "EULA"},
    {ISplash::PROGRESS, "PROGRESS"},
    {ISplash::WAIT, "WAIT"},
    {ISplash::READY, "READY"},
    {ISplash::CANCEL, "CANCEL"},
}};

// The page's name; empty for a value without one.
std::string PageName(ISplash::Page page) {
  for (const auto& [value, name] : kPageNames) {
    if (value == page) {
      return std::string(name);
    }
  }
  return {};
}

std::string Text(Settings::ID id) { return Settings::Get<std::string>(id, std::string()); }

std::string Milliseconds(Clock::time_point since) {
  return std::to_string(ElapsedMilliseconds(since, Clock::now()));
}

// A URL as it may be logged: without its user-info part.
std::string Loggable(const std::string& url) {
  const Networking::Url parsed(url, Networking::Url::ParsingMode::Reference);
  return parsed.isValid() ? parsed.toRedactedString() : url;
}

std::string JoinedNames(const ValidationErrorInfo& info) {
  return boost::algorithm::join(info.names, ", ");
}

}  // namespace

class InstallerLogic::Impl : public virtual ISplashEventObserver,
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
  // True when the run could not start or failed for a missing part or an exception.
  bool Failed() const { return failed_; }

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
  void LogStart() const;
  void RegisterHandlers();
  void RunUntilExit();
  void CloseSplash();

  void startDownload(const StartDownload& event);
  void finishDownload(const FinishDownload& event);
  void failDownload(const FailDownload& event);
  void OnStateChanged(const StateChanged& event);

  bool TryParseConfig(const DownloadItem& item, Event&& event, bool (ConfigParser::*parse)());
  bool ProcessConfigParserErrorInfo(const ValidationErrorsMap& errors);
  void ShowNoConnectionPopup();
  bool AllDownloaded() const;
  void RunInstallPass();
  void ProcessInstall(InstallerItem& item);
  void Track(std::string name, Params params = {});

  Collaborators collaborators_;
  std::shared_ptr<EventLoop> eventLoop_;
  std::shared_ptr<IDownloadAdapter> downloadAdapter_;
  std::shared_ptr<IStatisticsTracker> statisticsTracker_;
  std::unique_ptr<IUrlGenerator> urlGenerator_;
  std::unique_ptr<ISplash> splash_;
  std::atomic<State> state_{State::LOADING};
  bool singleInstanceLocked_ = false;
  // Owned by the logic thread.
  std::list<InstallerItem> installers_;
  // Read on the main thread for cancellation reports.
  std::atomic<int> totalDownloadErrorCount_{0};
  std::atomic<int> totalInstallErrorCount_{0};
  Clock::time_point constructionTime_;
  std::atomic<bool> failed_{false};
  // Set by the first exit request (or the end of the run), so that an exit is reported once even
  // when several threads ask for it before the logic thread has handled the first.
  std::atomic<bool> exitRequested_{false};
  // Once per controller, which is once per process in the program.
  std::once_flag startScreenShown_;
  std::once_flag downloadScreenShown_;
  std::once_flag startImageAdded_;
};

InstallerLogic::Impl::Impl(Collaborators collaborators)
    : collaborators_(std::move(collaborators)), eventLoop_(std::make_shared<EventLoop>()) {
  if (!collaborators_.createUrlGenerator || !collaborators_.createSplash ||
      !collaborators_.resolveVisitorId || !collaborators_.createInstanceLock) {
    throw std::invalid_argument(
        "InstallerLogic needs a URL generator, a splash, a visitor "
        "identifier resolution and an instance lock");
  }
  if (collaborators_.createDownloadAdapter) {
    downloadAdapter_ = collaborators_.createDownloadAdapter(eventLoop_);
  }
  if (collaborators_.createStatisticsTracker) {
    statisticsTracker_ = collaborators_.createStatisticsTracker();
  }
  if (!statisticsTracker_) {
    LOG(WARNING) << "No statistics tracker: analytics events are not sent";
  }
  urlGenerator_ = collaborators_.createUrlGenerator();
  splash_ = collaborators_.createSplash(*this);
  constructionTime_ = Clock::now();
  LogStart();
  RegisterHandlers();
}

InstallerLogic::Impl::~Impl() {
  LOG(INFO) << "InstallerLogic::Impl destruction started";
  statisticsTracker_.reset();
  splash_.reset();
  LOG(INFO) << "InstallerLogic::Impl destructed";
}

void InstallerLogic::Impl::LogStart() const {
  LOG(INFO) << "Installer started";
  LOG(INFO) << "Version: " << Core::ProgramVersion();
  LOG(INFO) << "Build commit: " << Core::BuildCommit();
  LOG(INFO) << "DistribName: " << Text(Settings::ID::DISTRIB_NAME);
  LOG(INFO) << "Default locale: " << Translater::GetDefaultLocale() << ", available locales: ["
            << boost::algorithm::join(Translater::GetLocales(), ", ") << "]";
}

void InstallerLogic::Impl::RegisterHandlers() {
  eventLoop_->on<FinishDownload>([this](const FinishDownload& e) { finishDownload(e); });
  eventLoop_->on<StartDownload>([this](const StartDownload& e) { startDownload(e); });
  eventLoop_->on<FailDownload>([this](const FailDownload& e) { failDownload(e); });
  eventLoop_->on<StateChanged>([this](const StateChanged& e) { OnStateChanged(e); });
}

void InstallerLogic::Impl::Start() {
  std::unique_ptr<ILockableSync> lock;
  try {
    lock = collaborators_.createInstanceLock(Text(Settings::ID::BRAND) +
                                             Text(Settings::ID::PRODUCT_ID));
    singleInstanceLocked_ = lock && lock->TryLock(0);
    RunUntilExit();
  } catch (const std::exception& e) {
    failed_ = true;
    Core::TrackException("InstallerLogic::Impl::Start", e.what());
  } catch (...) {
    failed_ = true;
    Core::TrackException("InstallerLogic::Impl::Start", "unknown exception");
  }
  // The run is over however it ended: the exit that closing the window reports is not a
  // cancellation.
  exitRequested_ = true;
  CloseSplash();
}

void InstallerLogic::Impl::RunUntilExit() {
  const std::string displayName = Text(Settings::ID::PRODUCT_DISPLAY_NAME);
  LOG(INFO) << "Product display name = " << displayName;
  splash_->SetDefaultText(displayName);
  const std::string visitorId = collaborators_.resolveVisitorId(statisticsTracker_);
  Track("CONFIG_SCREEN_SHOWN", {{"INITIALIZATION_TIME", Milliseconds(constructionTime_)}});
  LOG(INFO) << "VisitorId used: " << visitorId;
  LOG(INFO) << "Preferred browser: " << Text(Settings::ID::PREFERRED_BROWSER);
  const std::string url = urlGenerator_->GenerateUrl(visitorId);
  LOG(INFO) << "Config URL used: " << Loggable(url);
  if (!downloadAdapter_) {
    LOG(ERROR) << "No download adapter in this build: the configuration cannot be downloaded";
    failed_ = true;
    return;
  }
  downloadAdapter_->download(
      DownloadItem{DownloadType::CONFIG, "config", StagedUrl(url), {}, false});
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

void InstallerLogic::Impl::startDownload(const StartDownload& event) {
  if (event.item.type == DownloadType::CONFIG) {
    Track("CONFIG_DOWNLOAD_STARTED");
  }
}

void InstallerLogic::Impl::finishDownload(const FinishDownload& event) {
  if (event.item.type == DownloadType::CONFIG) {
    TryParseConfig(event.item, Event{"CONFIG_DOWNLOAD_COMPLETED", {}}, &ConfigParser::ParseConfig);
  }
}

void InstallerLogic::Impl::failDownload(const FailDownload& event) {
  if (event.item.type == DownloadType::CONFIG &&
      !TryParseConfig(event.item, Event{"CONFIG_DOWNLOAD_FAILED", {}},
                      &ConfigParser::ParseDefaultConfig)) {
    ShowNoConnectionPopup();
  }
}

void InstallerLogic::Impl::OnStateChanged(const StateChanged& event) {
  LOG(INFO) << "StateChanged Event Triggered! Data: " << static_cast<int>(event.state);
  state_ = event.state;
  if (event.state == State::INSTALLING) {
    splash_->SetPage(ISplash::PROGRESS);
    if (AllDownloaded()) {
      RunInstallPass();
    }
  } else if (event.state == State::EXIT) {
    LOG(INFO) << "Main loop exited";
    eventLoop_->stop();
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

void InstallerLogic::Impl::ShowNoConnectionPopup() {
  Track("NO_CONNECTION_POPUP_SHOWN");
  splash_->ShowNoConnectionError();
}

bool InstallerLogic::Impl::AllDownloaded() const {
  return std::all_of(installers_.begin(), installers_.end(), [](const InstallerItem& item) {
    return item.status == InstallerStatus::DOWNLOADED || item.status == InstallerStatus::SKIPPED;
  });
}

void InstallerLogic::Impl::RunInstallPass() {
  splash_->SetPage(ISplash::WAIT);
  for (auto& item : installers_) {
    if (item.status != InstallerStatus::SKIPPED) {
      ProcessInstall(item);
    }
  }
}

// The install flow is not part of this build: a product that reaches it fails, and the run ends
// instead of waiting for an install that never starts.
void InstallerLogic::Impl::ProcessInstall(InstallerItem& item) {
  LOG(ERROR) << "Installing is not available in this build: " << item.id << " is not installed";
  item.status = InstallerStatus::INSTALL_FAILED;
  failed_ = true;
  OnExitButtonPressed(ISplash::WAIT, "Install flow not available");
}

void InstallerLogic::Impl::Track(std::string name, Params params) {
  if (statisticsTracker_) {
    statisticsTracker_->TrackEvent(Event{std::move(name), std::move(params)});
  }
}

void InstallerLogic::Impl::OnStartButtonPressed() {
  LOG(INFO) << "Start button pressed";
  eventLoop_->postEvent<StateChanged>(State::INSTALLING);
  Track("BUNDLE_EULA_ACCEPTED", {{"ACCEPTANCE_RESULT", "YES"}});
}

void InstallerLogic::Impl::OnReadyButtonPressed() {
  LOG(INFO) << "Ready button pressed";
  eventLoop_->postEvent<StateChanged>(State::EXIT);
}

void InstallerLogic::Impl::OnExitButtonPressed(ISplash::Page page, const std::string& reason) {
  if (state_ == State::EXIT || exitRequested_.exchange(true)) {
    return;
  }
  LOG(INFO) << "Exit button pressed";
  Track("BUNDLE_INSTALL_CANCELLED",
        {{"DOWNLOAD_ERROR_COUNT", std::to_string(totalDownloadErrorCount_.load())},
         {"INSTALL_ERROR_COUNT", std::to_string(totalInstallErrorCount_.load())},
         {"SCREEN", PageName(page)},
         {"ERROR_REASON", reason}});
  eventLoop_->postEvent<StateChanged>(State::EXIT);
}

void InstallerLogic::Impl::OnEulaOpenSucceeded() {
  Track("BUNDLE_EULA_REQUESTED", {{"RESULT", "SUCCEEDED"}});
}

void InstallerLogic::Impl::OnEulaOpenFailed() {
  Track("BUNDLE_EULA_REQUESTED", {{"RESULT", "FAILED"}});
}

void InstallerLogic::Impl::OnEulaShown() { Track("BUNDLE_EULA_SHOWN"); }

void InstallerLogic::Impl::OnEulaHidden() { Track("BUNDLE_EULA_HIDDEN"); }

void InstallerLogic::Impl::OnRetryPressed() { eventLoop_->postEvent<RetryPressed>(); }

void InstallerLogic::Impl::OnCancelPressed() {
  splash_->SetPage(ISplash::CANCEL);
  OnExitButtonPressed(ISplash::CANCEL, "Retry dialog cancelled!");
}

void InstallerLogic::Impl::OnScreenShown(ISplash::Page page, bool hasImage) {
  Params params{{"DISPLAY_IMAGE", hasImage ? "YES" : "NO"}};
  if (page == ISplash::START) {
    params["INITIALIZATION_TIME"] = Milliseconds(constructionTime_);
    std::call_once(startScreenShown_, [&] { Track("START_SCREEN_SHOWN", params); });
  } else if (page == ISplash::PROGRESS) {
    std::call_once(downloadScreenShown_, [&] { Track("DOWNLOAD_SCREEN_SHOWN", params); });
  } else if (page == ISplash::WAIT) {
    Track("INSTALL_SCREEN_SHOWN", params);
  } else if (page == ISplash::READY) {
    Track("READY_SCREEN_SHOWN", params);
  }
}

void InstallerLogic::Impl::OnScreenImageAdded(ISplash::Page page) {
  if (page == ISplash::START) {
    std::call_once(startImageAdded_, [&] {
      Track("SCREEN_IMAGE_ADDED", {{"IMAGE_TYPE", "START"}});
    });
  } else {
    Track("SCREEN_IMAGE_ADDED", {{"IMAGE_TYPE", PageName(page)}});
  }
}

void InstallerLogic::Impl::OnSomethingWrongPopupShown(const std::string& reason) {
  Track("SOMETHING_WRONG_POPUP_SHOWN",
        {{"DOWNLOAD_ERROR_COUNT", std::to_string(totalDownloadErrorCount_.load())},
         {"INSTALL_ERROR_COUNT", std::to_string(totalInstallErrorCount_.load())},
         {"ERROR_REASON", reason}});
}

void InstallerLogic::Impl::OnConfigNameParsed(const std::string& name) {
  Settings::Set(Settings::ID::CONFIG_NAME, name);
}

void InstallerLogic::Impl::OnInstallerParsed(InstallerItem&& item) {
  for (const auto& [key, value] : item.parameters) {
    if (key.ends_with("exe_name")) {
      item.exeName = value;
    } else if (item.displayName.empty() && key.ends_with("uninstall_registry_key_name")) {
      item.displayName = value;
    }
  }
  std::string fileName;
  if (const std::string visitorId = Text(Settings::ID::VISITOR_ID); !visitorId.empty()) {
    fileName = Util::GetVisitorIDTag() + visitorId + "_";
  }
  fileName += Util::GetPreferredBrowserInfo().second;
  item.status = InstallerStatus::DOWNLOADING;
  item.localPath = Util::CreateTempPath(Util::GetTempDir(), "dmg", fileName);
  item.startTime = Clock::now();
  downloadAdapter_->download(
      DownloadItem{DownloadType::PRODUCT, item.id, item.url, item.localPath, false});
  installers_.push_back(std::move(item));
}

void InstallerLogic::Impl::OnSplashImageParsed(ISplash::Page page, std::string&& url) {
  boost::algorithm::replace_all(url, kLocalePlaceholder, Settings::CurrentLocale());
  downloadAdapter_->download(DownloadItem{DownloadType::IMAGE, PageName(page), url, {}, false});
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
  OnExitButtonPressed(static_cast<ISplash::Page>(0), "Failed to parse default JSON config.");
}

void InstallerLogic::Impl::OnConfigReady() {
  LOG(INFO) << "Config parsed";
  const std::string browser =
      Settings::Get<std::string>(Settings::ID::PREFERRED_BROWSER, std::string("UNDEFINED"));
  Track("BUNDLE_INSTALL_STARTED",
        {{"INITIALIZATION_TIME", Milliseconds(constructionTime_)}, {"PREFERRED_BROWSER", browser}});
  if (!singleInstanceLocked_) {
    LOG(INFO) << "Bundle " << Text(Settings::ID::PRODUCT_ID) << " already installing";
    Track("BUNDLE_INSTALL_REPEATED_DETECTED");
    OnExitButtonPressed(static_cast<ISplash::Page>(0),
                        "Self-closing another WI: installer for bundle " +
                            Text(Settings::ID::PRODUCT_DISPLAY_NAME) + " already running.");
  }
  splash_->UpdateInstallerInfo();
  installers_.sort([](const InstallerItem& a, const InstallerItem& b) {
    return a.installOrder < b.installOrder;
  });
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
