#include "src/logic/logic/InstallerLogic.h"

#include <glog/logging.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <list>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/ProgramVersion.h"
#include "platform/crash/TrackException.h"
#include "platform/networking/LogSafe.h"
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
using ProcessState = IInstallerExecutorObserver::ProcessState;

constexpr const char* kLocalePlaceholder = "--locale--";
constexpr const char* kIncorrectUrl = "Incorrect URL";
// Retry dialogs per run before the fourth request gives up.
constexpr int kRetryDialogs = 3;
// The disk space an install needs, as a multiple of its disk image's size.
constexpr std::uint64_t kDiskSpaceFactor = 5;
// Splash images are read whole into memory; a larger file keeps the page's default image.
constexpr std::uintmax_t kMaxImageBytes = 16 * 1024 * 1024;

constexpr std::array<std::pair<ProcessState, std::string_view>, 7> kExitStateNames{{
    {ProcessState::UNKNOWN_ERROR, "UNKNOWN_ERROR"},
    {ProcessState::INSTALLER_PREPARATION_CANCELLED, "INSTALLER_PREPARATION_CANCELLED"},
    {ProcessState::INSTALLER_RETRY_CANCELLED, "INSTALLER_RETRY_CANCELLED"},
    {ProcessState::PRODUCT_STARTED_ON_UNINSTALL, "PRODUCT_STARTED_ON_UNINSTALL"},
    {ProcessState::INSTALLER_ERROR, "INSTALLER_ERROR"},
    {ProcessState::UNINSTALLER_ERROR, "UNINSTALLER_ERROR"},
    {ProcessState::INCORRECT_PATH, "INCORRECT_PATH"},
}};

// A callback's work, handed to the logic thread.
struct Task {
  std::function<void()> run;
};

// An install script's result, handed from the runner's waiting thread to the logic thread.
struct ProcessFinished {
  std::string name;
  ProcessState state = ProcessState::NO_RESULT;
};

std::string ExitStateName(ProcessState state) {
  for (const auto& [value, name] : kExitStateNames) {
    if (value == state) {
      return std::string(name);
    }
  }
  return "UNKNOWN";
}

std::string Text(Settings::ID id) { return Settings::Get<std::string>(id, std::string()); }

std::int64_t Elapsed(Clock::time_point since) { return ElapsedMilliseconds(since, Clock::now()); }

std::string Milliseconds(Clock::time_point since) { return std::to_string(Elapsed(since)); }

// Bytes per millisecond, integer division.
std::string Speed(std::uint64_t bytes, std::int64_t milliseconds) {
  return std::to_string(milliseconds > 0 ? bytes / static_cast<std::uint64_t>(milliseconds) : 0);
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// A URL as it may be logged or reported: without its user-info part, and one line whatever it
// holds.
std::string Loggable(const std::string& url) {
  const Networking::Url parsed(url, Networking::Url::ParsingMode::Reference);
  return parsed.isValid() ? parsed.toRedactedString() : Core::LogSafeUrl(url);
}

// Product images are run with administrator rights: fetched over https only (plain http only from
// this machine, for tests and the demo), and only disk images.
bool IsAcceptedProductUrl(const std::string& url) {
  const Networking::Url parsed(url);
  if (!parsed.isValid() ||
      !(parsed.scheme() == "https" || (parsed.scheme() == "http" && parsed.isLoopbackHost()))) {
    return false;
  }
  try {
    return Util::ValidateResourceByExt(url, DownloadType::PRODUCT);
  } catch (const std::exception&) {
    return false;
  }
}

std::string JoinedNames(const ValidationErrorInfo& info) {
  return boost::algorithm::join(info.names, ", ");
}

std::string GetProductDisplayName(const InstallerItem& item) {
  return item.displayName.empty() ? Text(Settings::ID::PRODUCT_DISPLAY_NAME) : item.displayName;
}

// The texts a failed download is reported with.
struct FailureTexts {
  std::string network;
  std::string download;
};

FailureTexts TextsOf(const DownloadState& state) {
  std::string download = App::IRemoteResource::downloadErrorToString(state.error);
  return {App::IRemoteResource::networkErrorToString(state.networkError),
          download.empty() ? kIncorrectUrl : download};
}

// The whole file, or nothing when it cannot be read or is too large to be an image.
std::string ReadImage(const boost::filesystem::path& file) {
  boost::system::error_code error;
  const auto size = boost::filesystem::file_size(file, error);
  if (error || size > kMaxImageBytes) {
    LOG(WARNING) << "Splash image not used: " << file.string();
    return {};
  }
  std::ifstream stream(file.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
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

  void OnProcessStarted(const std::string& name) override;
  void OnProcessFinished(const std::string& name, ProcessState state) override;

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
  void StopInstalls();
  void CloseSplash();

  // Download events (logic thread).
  void startDownload(const StartDownload& event);
  void updateProgressDownload(const UpdateProgressDownload& event);
  void finishDownload(const FinishDownload& event);
  void failDownload(const FailDownload& event);
  void OnStateChanged(const StateChanged& event);
  void FinishProductDownload(InstallerItem& item, const DownloadItem& download);
  void FailProductDownload(InstallerItem& item, const DownloadState& state);
  void OfferDownloadRetry(const InstallerItem& item);
  bool TryParseConfig(const DownloadItem& item, Event&& event, bool (ConfigParser::*parse)());
  bool ProcessConfigParserErrorInfo(const ValidationErrorsMap& errors);
  void OnImageLoaded(ISplash::Page page, const boost::filesystem::path& file);
  void ShowRetryDownloadDialog(const InstallerItem& item);
  void ShowNoConnectionPopup();
  void RequestProductDownload(const InstallerItem& item, bool again);

  // Install flow (logic thread).
  void RetryInstall();
  void RunInstallPass();
  void InstallAll(const std::vector<InstallerItem*>& items);
  void ProcessInstall(InstallerItem& item);
  bool NotEnoughDiskSpaceAvailable();
  void HandleProcessFinished(const ProcessFinished& event);
  void FinishInstall(InstallerItem& item);
  void FailInstall(InstallerItem& item, const Params& exitState);
  void ShowRetryInstallDialog(const InstallerItem& item);
  bool RequestRetryDialog(const InstallerItem& item);

  InstallerItem* FindInstaller(const std::string& id);
  InstallerItem* FindDownloading(const DownloadItem& download);
  bool AllDownloaded() const;
  int DownloadPercent(double progress) const;
  std::uint64_t AvailableDiskSpace(const boost::filesystem::path& path) const;
  Params InstallParams(const InstallerItem& item) const;
  void Track(std::string name, Params params = {});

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
  State state_ = State::LOADING;
  bool singleInstanceLocked_ = false;
  std::list<InstallerItem> installers_;
  int totalDownloadErrorCount_ = 0;
  int totalInstallErrorCount_ = 0;
  Clock::time_point firstDownloadStartTime_{};
  Clock::time_point constructionTime_;
  // A download retry dialog waits for the install page.
  bool retryDialogPending_ = false;
  int retryDownloadDialogCount_ = 0;
  // The next install failure is retried without asking.
  bool firstInstallFailure_ = true;
  int retryInstallDialogCount_ = 0;
  // A retry dialog is on screen: its answer retries every failed product, so further requests
  // neither show nor count a dialog. Cleared by the answer.
  bool retryDialogOpen_ = false;
  // Read by the main thread only once the logic thread has been joined.
  bool failed_ = false;
  // Set by the first exit request (or the end of the run), so that an exit is reported once even
  // when several are queued before the first is handled.
  bool exitRequested_ = false;
  // The page the splash last reported shown, named by a stop request.
  ISplash::Page page_ = static_cast<ISplash::Page>(0);
  // Once per controller, which is once per process in the program.
  bool bundleDownloadStarted_ = false;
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
  constructionTime_ = Clock::now();
  LogStart();
  RegisterHandlers();
}

InstallerLogic::Impl::~Impl() {
  LOG(INFO) << "InstallerLogic::Impl destruction started";
  // The runners first: their waiting threads report to this object.
  installers_.clear();
  statisticsTracker_.reset();
  splash_.reset();
  LOG(INFO) << "InstallerLogic::Impl destructed";
}

void InstallerLogic::Impl::LogStart() const {
  LOG(INFO) << "Installer started";
  LOG(INFO) << "Version: " << Core::ProgramVersion();
  LOG(INFO) << "Build commit: " << Core::BuildCommit();
  LOG(INFO) << "DistribName: " << Core::LogSafeText(Text(Settings::ID::DISTRIB_NAME));
  LOG(INFO) << "Default locale: " << Translater::GetDefaultLocale() << ", available locales: ["
            << boost::algorithm::join(Translater::GetLocales(), ", ") << "]";
}

void InstallerLogic::Impl::RegisterHandlers() {
  eventLoop_->on<FinishDownload>([this](const FinishDownload& e) { finishDownload(e); });
  eventLoop_->on<StartDownload>([this](const StartDownload& e) { startDownload(e); });
  eventLoop_->on<UpdateProgressDownload>(
      [this](const UpdateProgressDownload& e) { updateProgressDownload(e); });
  eventLoop_->on<FailDownload>([this](const FailDownload& e) { failDownload(e); });
  eventLoop_->on<StateChanged>([this](const StateChanged& e) { OnStateChanged(e); });
  eventLoop_->on<RetryPressed>([this](const RetryPressed&) { RetryInstall(); });
  eventLoop_->on<ProcessFinished>([this](const ProcessFinished& e) { HandleProcessFinished(e); });
  eventLoop_->on<Task>([](const Task& task) { task.run(); });
}

void InstallerLogic::Impl::Start() {
  logicThread_ = std::this_thread::get_id();
  std::unique_ptr<ILockableSync> lock;
  try {
    lock = collaborators_.createInstanceLock(Text(Settings::ID::BRAND) +
                                             Text(Settings::ID::PRODUCT_ID));
    singleInstanceLocked_ = lock && lock->TryLock(0);
    RunUntilExit();
    StopInstalls();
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
  downloadAdapter_->download(DownloadItem(DownloadType::CONFIG, "config", StagedUrl(url)));
  LOG(INFO) << "Main loop entered";
  eventLoop_->run();
}

// Install scripts still running when the run ends are waited for (each runner ends its own) while
// the window still shows, before anything they report to goes away.
void InstallerLogic::Impl::StopInstalls() {
  for (auto& item : installers_) {
    item.executor.reset();
  }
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
  const DownloadItem& download = event.item;
  if (download.type == DownloadType::CONFIG) {
    Track("CONFIG_DOWNLOAD_STARTED");
  } else if (download.type == DownloadType::IMAGE) {
    Track("IMAGE_DOWNLOAD_STARTED",
          {{"IMAGE_TYPE", download.id}, {"IMAGE_LINK", Loggable(download.url)}});
  } else if (download.type == DownloadType::PRODUCT) {
    if (!std::exchange(bundleDownloadStarted_, true)) {
      firstDownloadStartTime_ = Clock::now();
      Track("BUNDLE_DOWNLOAD_STARTED", {{"TOTAL_SIZE", "0"}});
    }
    InstallerItem* item = FindDownloading(download);
    if (!item) {
      return;
    }
    Track("PRODUCT_DOWNLOAD_STARTED", {{"PRODUCT_NAME", item->id}, {"TOTAL_SIZE", "0"}});
    item->totalBytes = download.state.totalBytes;
    item->downloadedBytes = download.state.downloadedBytes;
    item->startTime = Clock::now();
  }
}

void InstallerLogic::Impl::updateProgressDownload(const UpdateProgressDownload& event) {
  if (event.item.type != DownloadType::PRODUCT) {
    return;
  }
  InstallerItem* item = FindDownloading(event.item);
  if (!item) {
    return;
  }
  item->totalBytes = event.item.state.totalBytes;
  item->downloadedBytes = event.item.state.downloadedBytes;
  if (state_ == State::INSTALLING) {
    splash_->UpdateProgress(DownloadPercent(event.item.state.progress));
  }
}

void InstallerLogic::Impl::finishDownload(const FinishDownload& event) {
  const DownloadItem& download = event.item;
  if (download.type == DownloadType::CONFIG) {
    TryParseConfig(download, Event{"CONFIG_DOWNLOAD_COMPLETED", {}}, &ConfigParser::ParseConfig);
  } else if (download.type == DownloadType::IMAGE) {
    Track("IMAGE_DOWNLOAD_COMPLETED",
          {{"IMAGE_TYPE", download.id}, {"TOTAL_SIZE", std::to_string(download.state.totalBytes)}});
    OnImageLoaded(PageOf(download.id), download.path);
  } else if (download.type == DownloadType::PRODUCT) {
    if (InstallerItem* item = FindDownloading(download)) {
      FinishProductDownload(*item, download);
    }
  }
}

void InstallerLogic::Impl::FinishProductDownload(InstallerItem& item,
                                                 const DownloadItem& download) {
  item.totalBytes = download.state.totalBytes;
  item.downloadedBytes = download.state.downloadedBytes;
  // A request joined to another for the same URL shares that request's file.
  if (!download.path.empty()) {
    item.localPath = download.path;
  }
  item.status = InstallerStatus::DOWNLOADED;
  const std::int64_t t = Elapsed(item.startTime);
  Track("PRODUCT_DOWNLOAD_FINISHED", {{"PRODUCT_NAME", item.id},
                                      {"TOTAL_SIZE", std::to_string(download.state.totalBytes)},
                                      {"ERROR_COUNT", std::to_string(item.downloadErrorCount)},
                                      {"TIME_ELAPSED", std::to_string(t)},
                                      {"AVERAGE_SPEED", Speed(download.state.totalBytes, t)}});
  if (!AllDownloaded()) {
    // The last product to settle may be one that finished: the failed ones still need the offer,
    // but only once no product is downloading any more.
    const bool downloading = std::any_of(installers_.begin(), installers_.end(), [](const auto& i) {
      return i.status == InstallerStatus::DOWNLOADING;
    });
    const auto failed = std::find_if(installers_.begin(), installers_.end(), [](const auto& i) {
      return i.status == InstallerStatus::DOWNLOAD_FAILED;
    });
    if (!downloading && failed != installers_.end()) {
      OfferDownloadRetry(*failed);
    }
    return;
  }
  std::uint64_t sum = 0;
  for (const auto& i : installers_) {
    sum += i.totalBytes;
  }
  LOG(INFO) << "All products downloaded";
  const std::int64_t b = Elapsed(firstDownloadStartTime_);
  Track("BUNDLE_DOWNLOAD_FINISHED", {{"TOTAL_SIZE", std::to_string(sum)},
                                     {"ERROR_COUNT", std::to_string(totalDownloadErrorCount_)},
                                     {"TIME_ELAPSED", std::to_string(b)},
                                     {"AVERAGE_SPEED", Speed(sum, b)}});
  splash_->UpdateProgress(100);
  if (state_ == State::INSTALLING) {
    RunInstallPass();
  }
}

void InstallerLogic::Impl::failDownload(const FailDownload& event) {
  const DownloadItem& download = event.item;
  const FailureTexts texts = TextsOf(download.state);
  if (download.type == DownloadType::IMAGE) {
    splash_->SetDefaultProgressImage(PageOf(download.id));
    Track("IMAGE_DOWNLOAD_FAILED", {{"CURL_ERROR", texts.network},
                                    {"DOWNLOAD_ERROR", texts.download},
                                    {"IMAGE_TYPE", download.id}});
  } else if (download.type == DownloadType::CONFIG) {
    Event failed{"CONFIG_DOWNLOAD_FAILED",
                 {{"CURL_ERROR", texts.network}, {"DOWNLOAD_ERROR", texts.download}}};
    if (!TryParseConfig(download, std::move(failed), &ConfigParser::ParseDefaultConfig)) {
      ShowNoConnectionPopup();
    }
  } else if (download.type == DownloadType::PRODUCT) {
    if (InstallerItem* item = FindDownloading(download)) {
      FailProductDownload(*item, download.state);
    }
  }
}

void InstallerLogic::Impl::FailProductDownload(InstallerItem& item, const DownloadState& state) {
  const FailureTexts texts = TextsOf(state);
  ++item.downloadErrorCount;
  ++totalDownloadErrorCount_;
  item.status = InstallerStatus::DOWNLOAD_FAILED;
  const std::int64_t t =
      Elapsed(item.startTime > Clock::time_point{} ? item.startTime : firstDownloadStartTime_);
  Track("PRODUCT_DOWNLOAD_ERROR", {{"PRODUCT_NAME", item.id},
                                   {"ERROR_COUNT", std::to_string(item.downloadErrorCount)},
                                   {"TIME_ELAPSED", std::to_string(t)},
                                   {"AVERAGE_SPEED", Speed(item.downloadedBytes, t)},
                                   {"CURL_ERROR", texts.network},
                                   {"DOWNLOAD_ERROR", texts.download}});
  std::size_t settled = 0;
  std::size_t failed = 0;
  std::uint64_t failedDownloaded = 0;
  std::uint64_t failedTotal = 0;
  for (const auto& i : installers_) {
    if (i.status == InstallerStatus::DOWNLOAD_FAILED) {
      ++failed;
      failedDownloaded += i.downloadedBytes;
      failedTotal += i.totalBytes;
    } else if (i.status == InstallerStatus::DOWNLOADED || i.status == InstallerStatus::SKIPPED) {
      ++settled;
    }
  }
  if (failed == installers_.size()) {
    const std::int64_t b = Elapsed(firstDownloadStartTime_);
    Track("BUNDLE_DOWNLOAD_ERROR", {{"DOWNLOADED_SIZE", std::to_string(failedDownloaded)},
                                    {"TOTAL_SIZE", std::to_string(failedTotal)},
                                    {"ERROR_COUNT", std::to_string(totalDownloadErrorCount_)},
                                    {"TIME_ELAPSED", std::to_string(b)},
                                    {"AVERAGE_SPEED", Speed(failedDownloaded, b)},
                                    {"CURL_ERROR", texts.network},
                                    {"DOWNLOAD_ERROR", texts.download}});
  }
  if (state.error == DownloadError::NoSpaceLeft && NotEnoughDiskSpaceAvailable()) {
    return;
  }
  if (settled + failed == installers_.size()) {
    OfferDownloadRetry(item);
  }
}

// No product is downloading any more and `item` failed: the retry dialog now on the install page,
// else once the user reaches it.
void InstallerLogic::Impl::OfferDownloadRetry(const InstallerItem& item) {
  if (state_ == State::INSTALLING) {
    ShowRetryDownloadDialog(item);
  } else {
    retryDialogPending_ = true;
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

void InstallerLogic::Impl::OnImageLoaded(ISplash::Page page, const boost::filesystem::path& file) {
  splash_->SetProgressImage(page, ReadImage(file));
}

void InstallerLogic::Impl::ShowRetryDownloadDialog(const InstallerItem& item) {
  if (!RequestRetryDialog(item)) {
    return;
  }
  if (retryDownloadDialogCount_++ >= kRetryDialogs) {
    ShowNoConnectionPopup();
    return;
  }
  splash_->ShowRetryDialog(GetProductDisplayName(item),
                           item.executor ? item.executor->GetState() : ProcessState::NO_RESULT);
}

void InstallerLogic::Impl::ShowNoConnectionPopup() {
  Track("NO_CONNECTION_POPUP_SHOWN");
  splash_->ShowNoConnectionError();
}

// A product whose URL is refused fails at once, on every attempt, rather than waiting for a
// download that never starts.
void InstallerLogic::Impl::RequestProductDownload(const InstallerItem& item, bool again) {
  if (!IsAcceptedProductUrl(item.url)) {
    LOG(ERROR) << "Refused product URL of " << item.id << ": " << Loggable(item.url);
    eventLoop_->postEvent<FailDownload>(
        DownloadItem(DownloadType::PRODUCT, item.id, item.url, item.localPath));
  } else if (again) {
    downloadAdapter_->retryDownload(item.url);
  } else {
    downloadAdapter_->download(
        DownloadItem(DownloadType::PRODUCT, item.id, item.url, item.localPath, false, item.sha256));
  }
}

void InstallerLogic::Impl::OnStateChanged(const StateChanged& event) {
  LOG(INFO) << "StateChanged Event Triggered! Data: " << static_cast<int>(event.state);
  if (event.state == State::INSTALLING && state_ == State::INSTALLING) {
    // Installs that are already under way are not started again.
    return;
  }
  if (event.state == State::START_SCREEN && state_ == State::INSTALLING) {
    // The start controls show as soon as the configuration names the product, so an Install press
    // can be handled ahead of the start page's own state. Going back would leave the install page
    // waiting for a press it no longer offers.
    return;
  }
  state_ = event.state;
  if (event.state == State::INSTALLING) {
    splash_->SetPage(ISplash::PROGRESS);
    if (retryDialogPending_) {
      const auto failed = std::find_if(installers_.begin(), installers_.end(), [](const auto& i) {
        return i.status == InstallerStatus::DOWNLOAD_FAILED;
      });
      if (failed != installers_.end()) {
        ShowRetryDownloadDialog(*failed);
      }
    }
    if (AllDownloaded()) {
      RunInstallPass();
    }
  } else if (event.state == State::EXIT) {
    LOG(INFO) << "Main loop exited";
    eventLoop_->stop();
  }
}

void InstallerLogic::Impl::RetryInstall() {
  std::vector<InstallerItem*> toInstall;
  for (auto& item : installers_) {
    if (item.status == InstallerStatus::INSTALL_FAILED) {
      item.status = InstallerStatus::DOWNLOADED;
      toInstall.push_back(&item);
    } else if (item.status == InstallerStatus::DOWNLOAD_FAILED) {
      boost::system::error_code ignored;
      boost::filesystem::remove(item.localPath, ignored);
      item.status = InstallerStatus::DOWNLOADING;
      item.startTime = Clock::now();
      RequestProductDownload(item, true);
    }
  }
  InstallAll(toInstall);
}

void InstallerLogic::Impl::RunInstallPass() {
  splash_->SetPage(ISplash::WAIT);
  std::vector<InstallerItem*> items;
  for (auto& item : installers_) {
    if (item.status != InstallerStatus::SKIPPED) {
      items.push_back(&item);
    }
  }
  InstallAll(items);
}

// All products of a pass start at once, after one disk check for all of them.
void InstallerLogic::Impl::InstallAll(const std::vector<InstallerItem*>& items) {
  std::vector<InstallerItem*> ready;
  std::copy_if(
      items.begin(), items.end(), std::back_inserter(ready),
      [](const InstallerItem* item) { return item->status == InstallerStatus::DOWNLOADED; });
  if (ready.empty()) {
    return;
  }
  if (NotEnoughDiskSpaceAvailable()) {
    for (InstallerItem* item : ready) {
      item->status = InstallerStatus::INSTALL_FAILED;
    }
    return;
  }
  for (InstallerItem* item : ready) {
    ProcessInstall(*item);
  }
}

void InstallerLogic::Impl::ProcessInstall(InstallerItem& item) {
  if (!collaborators_.createInstallerExecutor) {
    LOG(ERROR) << "Installing is not available in this build: " << item.id << " is not installed";
    item.status = InstallerStatus::INSTALL_FAILED;
    failed_ = true;
    RequestExit(ISplash::WAIT, "Install flow not available");
    return;
  }
  splash_->SetCloseButtonState(ISplash::ButtonState::DISABLED);
  Params params = InstallParams(item);
  params["PREFERRED_BROWSER"] = Text(Settings::ID::PREFERRED_BROWSER);
  Track("PRODUCT_INSTALL_STARTED", std::move(params));
  item.status = InstallerStatus::INSTALLING;
  try {
    item.executor.reset();
    item.executor = collaborators_.createInstallerExecutor(*this, item);
    item.executor->Execute();
  } catch (const std::exception& e) {
    // Reported like a script without a result; a report the runner still makes is then ignored.
    Core::TrackException("Install of " + item.id, e.what());
    eventLoop_->postEvent<ProcessFinished>(item.id, ProcessState::NO_RESULT);
  }
}

bool InstallerLogic::Impl::NotEnoughDiskSpaceAvailable() {
  std::uint64_t images = 0;
  for (const auto& item : installers_) {
    if (item.status != InstallerStatus::INSTALLED && item.status != InstallerStatus::SKIPPED) {
      images = SaturatingAdd(images, item.totalBytes);
    }
  }
  std::uint64_t required = 0;
  for (std::uint64_t i = 0; i < kDiskSpaceFactor; ++i) {
    required = SaturatingAdd(required, images);
  }
  LOG(INFO) << "Installation requires " << required << " bytes available on disk";
  boost::filesystem::path path = Util::GetTempDir();
  std::uint64_t available = AvailableDiskSpace(path);
  if (available >= required) {
    path = Settings::Get<boost::filesystem::path>(Settings::ID::INSTALL_FOLDER, {});
    available = AvailableDiskSpace(path);
    if (available >= required) {
      return false;
    }
  }
  splash_->ShowNotEnoughDiskSpaceDialog(path.string(), required, available);
  Track("NOT_ENOUGH_DISK_SPACE", {{"REQUIRED_BYTES", std::to_string(required)},
                                  {"AVAILABLE_BYTES", std::to_string(available)}});
  return true;
}

void InstallerLogic::Impl::OnProcessStarted(const std::string& name) {
  bool written = false;
  try {
    written =
        collaborators_.setLocale && collaborators_.setLocale(Text(Settings::ID::LOCALE), name);
  } catch (const std::exception& e) {
    Core::TrackException("SetLocale", e.what());
  }
  if (!written) {
    LOG(INFO) << "Set locale failed";
  }
}

// Runner's waiting thread: the result is handled on the logic thread, one at a time, so that
// results of products installing at once never race and exactly one of them ends the bundle.
void InstallerLogic::Impl::OnProcessFinished(const std::string& name, ProcessState state) {
  LOG(INFO) << name << " process finished with "
            << (state != ProcessState::SUCCESS ? "error" : "success");
  eventLoop_->postEvent<ProcessFinished>(name, state);
}

void InstallerLogic::Impl::HandleProcessFinished(const ProcessFinished& event) {
  if (state_ == State::EXIT) {
    return;
  }
  InstallerItem* item = FindInstaller(event.name);
  if (!item) {
    return;
  }
  if (item->status != InstallerStatus::INSTALLING) {
    LOG(WARNING) << "Ignoring an install result for " << item->id << " in status " << item->status;
    return;
  }
  if (event.state == ProcessState::SUCCESS || event.state == ProcessState::SUCCESS_ALT) {
    FinishInstall(*item);
  } else if (event.state == ProcessState::PRODUCT_RUNNING) {
    // Its dialog asks once: Try Again installs the product again once the user has closed it,
    // Cancel ends the run. Not a failure: nothing is counted.
    item->status = InstallerStatus::INSTALL_FAILED;
    if (RequestRetryDialog(*item)) {
      splash_->ShowProgramIsRunningDialog(GetProductDisplayName(*item));
    }
  } else {
    FailInstall(*item, {{"EXIT_STATE", ExitStateName(event.state)}});
  }
}

void InstallerLogic::Impl::FinishInstall(InstallerItem& item) {
  item.status = InstallerStatus::INSTALLED;
  const auto folder = Settings::Get<boost::filesystem::path>(Settings::ID::INSTALL_FOLDER, {});
  item.installedLocation = folder.string();
  if (item.installedLocation.empty()) {
    // Nothing tells where the product went: a failure, retried like any other.
    FailInstall(item, {});
    Track("PRODUCT_INSTALL_FINISHED", InstallParams(item));
    return;
  }
  Track("PRODUCT_INSTALL_FINISHED", InstallParams(item));
  const bool all = std::all_of(installers_.begin(), installers_.end(), [](const auto& i) {
    return i.status == InstallerStatus::INSTALLED || i.status == InstallerStatus::RESERVED ||
           i.status == InstallerStatus::SKIPPED;
  });
  if (all && !std::exchange(exitRequested_, true)) {
    Track("BUNDLE_INSTALL_FINISHED",
          {{"DOWNLOAD_ERROR_COUNT", std::to_string(totalDownloadErrorCount_)},
           {"INSTALL_ERROR_COUNT", std::to_string(totalInstallErrorCount_)}});
    eventLoop_->postEvent<StateChanged>(State::EXIT);
  }
}

void InstallerLogic::Impl::FailInstall(InstallerItem& item, const Params& exitState) {
  ++item.installErrorCount;
  ++totalInstallErrorCount_;
  item.status = InstallerStatus::INSTALL_FAILED;
  Params failed = InstallParams(item);
  failed.insert(exitState.begin(), exitState.end());
  Track("PRODUCT_INSTALL_FAILED", std::move(failed));
  if (firstInstallFailure_) {
    firstInstallFailure_ = false;
    eventLoop_->postEvent<RetryPressed>();
  } else {
    ShowRetryInstallDialog(item);
  }
}

void InstallerLogic::Impl::ShowRetryInstallDialog(const InstallerItem& item) {
  if (!RequestRetryDialog(item)) {
    return;
  }
  if (retryInstallDialogCount_++ >= kRetryDialogs) {
    RequestExit(ISplash::WAIT, "RetryInstall failed after four tries");
    return;
  }
  splash_->ShowRetryDialog(GetProductDisplayName(item),
                           item.executor ? item.executor->GetState() : ProcessState::NO_RESULT);
}

// False while a retry dialog is on screen: its answer covers this product too.
bool InstallerLogic::Impl::RequestRetryDialog(const InstallerItem& item) {
  if (std::exchange(retryDialogOpen_, true)) {
    LOG(INFO) << "Retry dialog already shown; " << item.id << " is retried with its answer";
    return false;
  }
  return true;
}

InstallerItem* InstallerLogic::Impl::FindInstaller(const std::string& id) {
  const auto found = std::find_if(installers_.begin(), installers_.end(),
                                  [&id](const InstallerItem& item) { return item.id == id; });
  if (found == installers_.end()) {
    LOG(ERROR) << "Couldn't find installer with id=" << id;
    return nullptr;
  }
  return &*found;
}

// The product of a download event, when its download is under way: a late or repeated event for a
// product that has moved on (downloaded, failed, installing) changes nothing.
InstallerItem* InstallerLogic::Impl::FindDownloading(const DownloadItem& download) {
  InstallerItem* item = FindInstaller(download.id);
  if (item && item->status != InstallerStatus::DOWNLOADING) {
    LOG(WARNING) << "Ignoring a download event for " << item->id << " in status " << item->status;
    return nullptr;
  }
  return item;
}

bool InstallerLogic::Impl::AllDownloaded() const {
  return std::all_of(installers_.begin(), installers_.end(), [](const InstallerItem& item) {
    return item.status == InstallerStatus::DOWNLOADED || item.status == InstallerStatus::SKIPPED;
  });
}

// The install page's percent: the one product's progress, or the bytes of all of them; 0 while
// no size is known, never outside 0..100.
int InstallerLogic::Impl::DownloadPercent(double progress) const {
  double percent = progress * 100;
  if (installers_.size() != 1) {
    std::uint64_t downloaded = 0;
    std::uint64_t total = 0;
    for (const auto& item : installers_) {
      downloaded += item.downloadedBytes;
      total += item.totalBytes;
    }
    percent = total == 0 ? 0 : static_cast<double>(downloaded) * 100.0 / static_cast<double>(total);
  }
  if (!(percent >= 0)) {
    return 0;
  }
  return percent > 100 ? 100 : static_cast<int>(percent);
}

std::uint64_t InstallerLogic::Impl::AvailableDiskSpace(const boost::filesystem::path& path) const {
  return collaborators_.availableDiskSpace ? collaborators_.availableDiskSpace(path)
                                           : Util::GetDiscSpaceAvailableBytes(path);
}

// The parameters every install event of a product carries.
Params InstallerLogic::Impl::InstallParams(const InstallerItem& item) const {
  return {{"PRODUCT_NAME", item.id},
          {"DOWNLOAD_ERROR_COUNT", std::to_string(item.downloadErrorCount)},
          {"INSTALL_ERROR_COUNT", std::to_string(item.installErrorCount)}};
}

void InstallerLogic::Impl::Track(std::string name, Params params) {
  if (statisticsTracker_) {
    statisticsTracker_->TrackEvent(Event{std::move(name), std::move(params)});
  }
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
  if (state_ == State::EXIT || std::exchange(exitRequested_, true)) {
    return;
  }
  LOG(INFO) << "Exit button pressed";
  Track("BUNDLE_INSTALL_CANCELLED",
        {{"DOWNLOAD_ERROR_COUNT", std::to_string(totalDownloadErrorCount_)},
         {"INSTALL_ERROR_COUNT", std::to_string(totalInstallErrorCount_)},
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
    retryDialogOpen_ = false;
    RetryInstall();
  });
}

void InstallerLogic::Impl::OnCancelPressed() {
  OnLogic([this] {
    retryDialogOpen_ = false;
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
          {{"DOWNLOAD_ERROR_COUNT", std::to_string(totalDownloadErrorCount_)},
           {"INSTALL_ERROR_COUNT", std::to_string(totalInstallErrorCount_)},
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
  if (const std::string visitorId = Text(Settings::ID::VISITOR_ID); !visitorId.empty()) {
    fileName = Util::GetVisitorIDTag() + visitorId + "_";
  }
  fileName += Util::GetPreferredBrowserInfo().second;
  item.status = InstallerStatus::DOWNLOADING;
  item.localPath = Util::CreateTempPath(Util::GetTempDir(), "dmg", fileName);
  item.startTime = Clock::now();
  if (firstDownloadStartTime_ == Clock::time_point{}) {
    firstDownloadStartTime_ = item.startTime;
  }
  RequestProductDownload(item, false);
  installers_.push_back(std::move(item));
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
    LOG(INFO) << "Bundle " << Text(Settings::ID::PRODUCT_ID) << " already installing";
    Track("BUNDLE_INSTALL_REPEATED_DETECTED");
    if (collaborators_.bringToFront) {
      collaborators_.bringToFront();
    }
    RequestExit(static_cast<ISplash::Page>(0), "Self-closing another WI: installer for bundle " +
                                                   Text(Settings::ID::PRODUCT_DISPLAY_NAME) +
                                                   " already running.");
    return;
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
