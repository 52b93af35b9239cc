/*
 * Runs the installer controller against scripted collaborators, so that a test can play the user,
 * the download manager and the install scripts. ControllerTest::Fakes hands InstallerLogic a set
 * of factories; the objects they make write their calls to one shared journal, while statistics
 * events are also checked against a table of allowed key sets. A run either blocks the test thread
 * (Run) or has a thread of its own (Begin), and then the test posts events to the controller's
 * loop and uses Sync to wait until they are handled. Begin must be followed by End or WaitForEnd,
 * which join the thread before the controller is destroyed; TearDown calls End if the test did
 * not.
 */
#include "tests/src/logic/ControllerFakes.h"

#include <algorithm>
#include <boost/filesystem.hpp>
#include <chrono>
#include <fstream>

#include "platform/networking/UrlPolicy.h"
#include "src/logic/logic/ConfigUrlGenerator.h"
#include "src/logic/logic/Events.h"
#include "src/utils/Settings.h"
#include "src/utils/TempDir.h"
#include "tests/src/splash/PageText.h"

namespace Orvane::Test {
namespace {

using KeySet = std::set<std::string>;

// Every event the controller sends, with the key sets it may carry.
const std::map<std::string, std::vector<KeySet>>& EventKeys() {
  // Each inner brace is one allowed key set, and an event must match one of them exactly. {{}} is
  // a single empty set, so that event may carry no parameters. PRODUCT_INSTALL_FAILED has two
  // sets: with EXIT_STATE and without it.
  static const std::map<std::string, std::vector<KeySet>> keys{
      {"CONFIG_SCREEN_SHOWN", {{"INITIALIZATION_TIME"}}},
      {"CONFIG_DOWNLOAD_STARTED", {{}}},
      {"CONFIG_DOWNLOAD_COMPLETED", {{}}},
      {"CONFIG_DOWNLOAD_FAILED", {{"CURL_ERROR", "DOWNLOAD_ERROR"}}},
      {"WI_CONFIG_FILE_UPDATED", {{}}},
      {"WI_CONFIG_FILE_NOT_UPDATED", {{}}},
      {"WI_CONFIG_GET_PARAM_ERROR", {{"WI_CONFIG_GET_PARAM_NAME"}}},
      {"WI_CONFIG_GET_FEATURE_ERROR", {{"WI_CONFIG_GET_FEATURE_NAME", "WI_CONFIG_GET_PARAM_NAME"}}},
      {"BUNDLE_INSTALL_STARTED", {{"INITIALIZATION_TIME", "PREFERRED_BROWSER"}}},
      {"BUNDLE_INSTALL_REPEATED_DETECTED", {{}}},
      {"PRODUCT_ARCH_CHANGED", {{"PRODUCT_NAME"}}},
      {"IMAGE_DOWNLOAD_STARTED", {{"IMAGE_TYPE", "IMAGE_LINK"}}},
      {"IMAGE_DOWNLOAD_COMPLETED", {{"IMAGE_TYPE", "TOTAL_SIZE"}}},
      {"IMAGE_DOWNLOAD_FAILED", {{"CURL_ERROR", "DOWNLOAD_ERROR", "IMAGE_TYPE"}}},
      {"BUNDLE_DOWNLOAD_STARTED", {{"TOTAL_SIZE"}}},
      {"PRODUCT_DOWNLOAD_STARTED", {{"PRODUCT_NAME", "TOTAL_SIZE"}}},
      {"PRODUCT_DOWNLOAD_FINISHED",
       {{"PRODUCT_NAME", "TOTAL_SIZE", "ERROR_COUNT", "TIME_ELAPSED", "AVERAGE_SPEED"}}},
      {"BUNDLE_DOWNLOAD_FINISHED",
       {{"TOTAL_SIZE", "ERROR_COUNT", "TIME_ELAPSED", "AVERAGE_SPEED"}}},
      {"PRODUCT_DOWNLOAD_ERROR",
       {{"PRODUCT_NAME", "ERROR_COUNT", "TIME_ELAPSED", "AVERAGE_SPEED", "CURL_ERROR",
         "DOWNLOAD_ERROR"}}},
      {"BUNDLE_DOWNLOAD_ERROR",
       {{"DOWNLOADED_SIZE", "TOTAL_SIZE", "ERROR_COUNT", "TIME_ELAPSED", "AVERAGE_SPEED",
         "CURL_ERROR", "DOWNLOAD_ERROR"}}},
      {"NO_CONNECTION_POPUP_SHOWN", {{}}},
      {"NOT_ENOUGH_DISK_SPACE", {{"REQUIRED_BYTES", "AVAILABLE_BYTES"}}},
      {"PRODUCT_INSTALL_STARTED",
       {{"PRODUCT_NAME", "DOWNLOAD_ERROR_COUNT", "INSTALL_ERROR_COUNT", "PREFERRED_BROWSER"}}},
      {"PRODUCT_INSTALL_FAILED",
       {{"PRODUCT_NAME", "DOWNLOAD_ERROR_COUNT", "INSTALL_ERROR_COUNT", "EXIT_STATE"},
        {"PRODUCT_NAME", "DOWNLOAD_ERROR_COUNT", "INSTALL_ERROR_COUNT"}}},
      {"PRODUCT_INSTALL_FINISHED",
       {{"PRODUCT_NAME", "DOWNLOAD_ERROR_COUNT", "INSTALL_ERROR_COUNT"}}},
      {"BUNDLE_INSTALL_FINISHED", {{"DOWNLOAD_ERROR_COUNT", "INSTALL_ERROR_COUNT"}}},
      {"BUNDLE_INSTALL_CANCELLED",
       {{"DOWNLOAD_ERROR_COUNT", "INSTALL_ERROR_COUNT", "SCREEN", "ERROR_REASON"}}},
      {"BUNDLE_EULA_ACCEPTED", {{"ACCEPTANCE_RESULT"}}},
      {"BUNDLE_EULA_REQUESTED", {{"RESULT"}}},
      {"BUNDLE_EULA_SHOWN", {{}}},
      {"BUNDLE_EULA_HIDDEN", {{}}},
      {"START_SCREEN_SHOWN", {{"DISPLAY_IMAGE", "INITIALIZATION_TIME"}}},
      {"DOWNLOAD_SCREEN_SHOWN", {{"DISPLAY_IMAGE"}}},
      {"INSTALL_SCREEN_SHOWN", {{"DISPLAY_IMAGE"}}},
      {"READY_SCREEN_SHOWN", {{"DISPLAY_IMAGE"}}},
      {"SCREEN_IMAGE_ADDED", {{"IMAGE_TYPE"}}},
      {"SOMETHING_WRONG_POPUP_SHOWN",
       {{"DOWNLOAD_ERROR_COUNT", "INSTALL_ERROR_COUNT", "ERROR_REASON"}}},
  };
  return keys;
}

}  // namespace

// Compares parameter names and ignores their values. A mismatch is stored, not asserted, and the
// event is kept either way; TearDown fails the test if a violation was stored.
// IMAGE_DOWNLOAD_STARTED with just IMAGE_TYPE, for instance, gives the text
// "IMAGE_DOWNLOAD_STARTED with keys IMAGE_TYPE".
void EventRecord::Add(const Tracking::Instant::Event& event) {
  KeySet keys;
  for (const auto& [key, value] : event.params) keys.insert(key);
  std::lock_guard lock(mutex_);
  events_.push_back(event);
  const auto found = EventKeys().find(event.name);
  if (found == EventKeys().end()) {
    violations_.push_back("unknown event " + event.name);
  } else if (std::find(found->second.begin(), found->second.end(), keys) == found->second.end()) {
    std::string text = event.name + " with keys";
    for (const auto& key : keys) text += " " + key;
    violations_.push_back(text);
  }
}

// Returns a copy, so callers can loop over it while the controller goes on adding events.
std::vector<Tracking::Instant::Event> EventRecord::All() const {
  std::lock_guard lock(mutex_);
  return events_;
}

// Takes no lock itself: All locks mutex_, which is not recursive, so holding it here would
// deadlock. The same holds for Names.
std::vector<std::map<std::string, std::string>> EventRecord::Named(const std::string& name) const {
  std::vector<std::map<std::string, std::string>> found;
  for (const auto& event : All()) {
    if (event.name == name) found.push_back(event.params);
  }
  return found;
}

std::vector<std::string> EventRecord::Names() const {
  std::vector<std::string> names;
  for (const auto& event : All()) names.push_back(event.name);
  return names;
}

std::vector<std::string> EventRecord::Violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}

FakeSplash::FakeSplash(ISplashEventObserver& observer, Journal& journal, Reaction onPage)
    : observer_(observer), journal_(journal), onPage_(std::move(onPage)) {}

// Returns once the splash is closed and the queue is empty, so tasks queued before the close still
// run, in the order they were posted.
void FakeSplash::RunSplash() {
  journal_.Add("RunSplash");
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return closed_ || !tasks_.empty(); });
    // The wait ends on a close or on a task, so an empty queue here means the splash is closed.
    if (tasks_.empty()) return;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    // The task runs unlocked because it may call Post, Close or EndLoop, which take the same
    // mutex. It was moved out of the queue first, since the queue can change meanwhile.
    lock.unlock();
    task();
    lock.lock();
  }
}

// OnScreenShown is called on the caller's thread, but the test's reaction is queued and runs on
// the thread inside RunSplash. The journal entry comes first, so a test waiting for it may go on
// before OnScreenShown has been called.
void FakeSplash::SetPage(Page page) {
  page_ = page;
  journal_.Add("SetPage " + PageText(page));
  observer_.OnScreenShown(page, false);
  if (onPage_) {
    // The page is captured by value: the reaction gets the page it was queued for, even if page_
    // has changed by the time it runs.
    Post([this, page] { onPage_(observer_, page); });
  }
}

// Reports the exit for the page set last, then ends the loop. The observer is called before the
// mutex is taken, so it may call back into the splash, and before closed_ is set, so this close
// cannot let RunSplash return while the report is under way.
void FakeSplash::Close() {
  journal_.Add("Close");
  observer_.OnExitButtonPressed(page_, "USER");
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

void FakeSplash::EndLoop() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

void FakeSplash::UpdateProgress(int percent) {
  journal_.Add("UpdateProgress " + std::to_string(percent));
}

// Unlike the page reaction, this one runs at once on the calling thread, before
// UpdateInstallerInfo returns.
void FakeSplash::UpdateInstallerInfo() {
  journal_.Add("UpdateInstallerInfo");
  if (onInstallerInfo_) onInstallerInfo_(observer_);
}

// The reaction is stored without a lock, so set it before another thread can call
// UpdateInstallerInfo, for example in a WhenSplashMade hook.
void FakeSplash::OnInstallerInfo(std::function<void(ISplashEventObserver&)> reaction) {
  onInstallerInfo_ = std::move(reaction);
}

void FakeSplash::SetProgressImage(Page page, std::string bytes) {
  journal_.Add("SetProgressImage " + PageText(page) + " " + bytes);
}

void FakeSplash::SetDefaultProgressImage(Page page) {
  journal_.Add("SetDefaultProgressImage " + PageText(page));
}

void FakeSplash::SetDefaultText(const std::string& text) { journal_.Add("SetDefaultText " + text); }

void FakeSplash::SetCloseButtonState(ButtonState state) {
  journal_.Add("SetCloseButtonState " + std::to_string(state));
}

void FakeSplash::ShowNoConnectionError() { journal_.Add("ShowNoConnectionError"); }

void FakeSplash::ShowRetryDialog(const std::string& product,
                                 IInstallerExecutorObserver::ProcessState state) {
  journal_.Add("ShowRetryDialog " + product + " " + std::to_string(state));
}

void FakeSplash::ShowNotEnoughDiskSpaceDialog(const std::string& path,
                                              unsigned long long requiredBytes,
                                              unsigned long long availableBytes) {
  journal_.Add("ShowNotEnoughDiskSpaceDialog " + path + " " + std::to_string(requiredBytes) + " " +
               std::to_string(availableBytes));
}

void FakeSplash::ShowProgramIsRunningDialog(const std::string& text) {
  journal_.Add("ShowProgramIsRunningDialog " + text);
}

void FakeSplash::Post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  changed_.notify_all();
}

FakeDownloadAdapter::FakeDownloadAdapter(std::shared_ptr<EventLoop> loop, Journal& journal,
                                         Answer answer,
                                         std::function<void(const DownloadItem&)> keep)
    : loop_(std::move(loop)),
      journal_(journal),
      answer_(std::move(answer)),
      keep_(std::move(keep)) {}

// The request is kept before it is journaled, so a test that has waited for the journal entry can
// already find it with Requested. The path is noted just as the word "path", which keeps entries
// independent of the folder in use.
void FakeDownloadAdapter::download(DownloadItem item) {
  if (keep_) keep_(item);
  journal_.Add("download " + std::to_string(item.type) + " " + item.id + " " + item.url +
               (item.path.empty() ? "" : " path"));
  // The answer runs inside this call. Without one nothing is posted, and the test reports the
  // outcome itself through Downloaded or Failed.
  if (answer_) answer_(*loop_, item);
}

void FakeDownloadAdapter::retryDownload(const std::string& url) { journal_.Add("retry " + url); }

void FakeTracker::Initialize(const std::string&, const std::string& id, const std::string&) {
  journal_.Add("Initialize " + id);
}

// Records before journaling, so whoever waits for the "event ..." entry finds the event in the
// record.
void FakeTracker::TrackEvent(Tracking::Instant::Event event) {
  events_.Add(event);
  journal_.Add("event " + event.name);
}

// Replaces what is left of the product's earlier list instead of adding to it.
void InstallScript::Results(const std::string& id,
                            std::vector<IInstallerExecutorObserver::ProcessState> states) {
  std::lock_guard lock(mutex_);
  results_[id].assign(states.begin(), states.end());
}

// Takes one result per call. With a list of one failure, the first call returns that failure and
// the second returns SUCCESS; a product without a list succeeds at once.
IInstallerExecutorObserver::ProcessState InstallScript::Next(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto& queue = results_[id];
  if (queue.empty()) return IInstallerExecutorObserver::SUCCESS;
  const auto state = queue.front();
  queue.pop_front();
  return state;
}

void InstallScript::Hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

// Wakes all waiting runners, as several may be held at the same time.
void InstallScript::Release() {
  std::lock_guard lock(mutex_);
  held_ = false;
  changed_.notify_all();
}

// Tests the flag under the mutex, so a Release that came before the wait is not missed.
void InstallScript::WaitUntilReleased() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !held_; });
}

FakeExecutor::FakeExecutor(IInstallerExecutorObserver& observer, std::string id, Journal& journal,
                           InstallScript& script)
    : observer_(observer), id_(std::move(id)), journal_(journal), script_(script) {}

// Joins first because the thread uses the members, which also puts the "~Executor" entry after the
// result's report. With results held, this blocks until Release. It must not run on the waiting
// thread itself, which cannot join itself, so OnProcessFinished must not destroy the runner there.
FakeExecutor::~FakeExecutor() {
  if (waiting_.joinable()) waiting_.join();
  journal_.Add("~Executor " + id_);
}

void FakeExecutor::Execute() {
  journal_.Add("Execute " + id_);
  observer_.OnProcessStarted(id_);
  // In manual mode no thread starts and state_ stays NO_RESULT, even after the test reports a
  // result through Finish.
  if (script_.IsManual()) return;
  // Assigning to a std::thread that is still joinable terminates the process, so outside manual
  // mode a runner may be executed once.
  waiting_ = std::thread([this] {
    script_.WaitUntilReleased();
    const auto result = script_.Next(id_);
    // Stored before the report, so an observer that calls GetState from OnProcessFinished sees the
    // result.
    state_ = result;
    observer_.OnProcessFinished(id_, result);
  });
}

Json Item(const std::string& value) { return Test::ConfigItem(value); }

// Builds a complete configuration from a list of products. Product{"a"} becomes an entry with
// installOrder "1", an empty checksum and a loopback link ending in /p/a.dmg.
Json ServedConfig(const std::vector<Product>& products) {
  Test::ConfigBuilder config("served");
  for (const auto& product : products) {
    config.installer(
        product.id,
        product.url.empty() ? "https://127.0.0.1/p/" + product.id + ".dmg" : product.url,
        std::to_string(product.installOrder), product.sha256);
  }
  return config.set("Product", "version", "4.0")
      .set("Splash", "start", "https://127.0.0.1/i/--locale--/start.png")
      .set("Splash", "progress", "https://127.0.0.1/i/progress.png")
      .set("Splash", "wait", "https://127.0.0.1/i/wait.png")
      .set("Splash", "ready", "https://127.0.0.1/i/ready.png")
      .set("Statistics", "url", "https://127.0.0.1/s")
      .set("Statistics", "id", "served-stats")
      .set("Statistics", "targetApplicationId", "t")
      .build();
}

// Naming the vector type selects the overload above; the id becomes a Product through its
// non-explicit constructor.
Json ServedConfig(const std::string& id) { return ServedConfig(std::vector<Product>{{id}}); }

void ControllerTest::TearDownTestSuite() { Util::CleanupTempDir(); }

void ControllerTest::SetUp() {
  folder_ = scratch_.path().string();
  // The process's temporary folder outlives a test: start each one with it empty, so that a
  // product image an earlier test downloaded is never taken as this test's, and re-create it when
  // an earlier suite removed it.
  boost::filesystem::remove_all(Util::GetTempDir());
  boost::filesystem::create_directories(Util::GetTempDir());
  // Settings are reached through static calls and can carry over from an earlier test, so the ones
  // used here are set or unset each time. With VISITOR_ID unset, the fake resolver falls back to
  // "visitor-1".
  Settings::Set(Settings::CONFIG_URL, std::string("https://127.0.0.1/config.json"));
  Settings::Set(Settings::PRODUCT_DISPLAY_NAME, std::string("Orvane Framewright"));
  Settings::Unset(Settings::STAGING_VALUE);
  Settings::Unset(Settings::VISITOR_ID);
  Settings::Unset(Settings::PREFERRED_BROWSER);
  Settings::Set(Settings::LOCALE, std::string("de-DE"));
  Settings::Set(Settings::INSTALL_FOLDER, std::any(folder_ / "install"));
}

void ControllerTest::TearDown() {
  // A test that stopped at a failed assertion may leave the run going, and destroying a joinable
  // std::thread would terminate the process. Ending it first also means the violations below
  // include the events of its last steps.
  if (run_.joinable()) End();
  // A run that fell back to the built-in configuration leaves the process on its rule.
  Networking::SetProcessTargetRule(Networking::TargetRule::LocalAllowed);
  EXPECT_EQ(events_.Violations(), std::vector<std::string>{});
}

// Writes the file now and returns an answer that holds just its path. A second Serve in the same
// test overwrites the file, so both answers then deliver the newer text.
FakeDownloadAdapter::Answer ControllerTest::Serve(const std::string& text) {
  const auto file = folder_ / "config.json";
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // an answer can point to it.
  std::ofstream(file.string(), std::ios::binary) << text;
  return [file](EventLoop& loop, const DownloadItem& item) {
    // Requests for images and products stay unanswered; the test settles those itself.
    if (item.type != DownloadType::CONFIG) return;
    DownloadItem done = item;
    done.path = file;
    loop.postEvent<StartDownload>(done);
    loop.postEvent<FinishDownload>(done);
  };
}

// The factories capture the fixture, so they must not outlive it. Fields such as lockFree_ are
// read when the controller asks, not when this method returns; set them before the run starts.
InstallerLogic::Collaborators ControllerTest::Fakes(FakeDownloadAdapter::Answer answer,
                                                    FakeSplash::Reaction reaction) {
  InstallerLogic::Collaborators c;
  c.createDownloadAdapter = [this, answer](std::shared_ptr<EventLoop> loop) {
    // This factory is where the fixture gets hold of the controller's loop. Without this call Loop
    // has nothing to return and Sync's barriers have no handler.
    HandleBarriers(loop);
    return std::make_shared<FakeDownloadAdapter>(std::move(loop), journal_, answer,
                                                 [this](const DownloadItem& item) {
                                                   // Requests arrive on the controller's side while
                                                   // Requested reads the list from the test thread.
                                                   std::lock_guard lock(mutex_);
                                                   requests_.push_back(item);
                                                 });
  };
  c.createStatisticsTracker = [this] { return std::make_shared<FakeTracker>(journal_, events_); };
  c.createUrlGenerator = [] { return std::make_unique<ConfigUrlGenerator>(); };
  c.createSplash = [this, reaction](ISplashEventObserver& observer) {
    observer_ = &observer;
    return std::make_unique<FakeSplash>(observer, journal_, reaction);
  };
  c.resolveVisitorId = [this](const std::shared_ptr<IStatisticsTracker>&) {
    journal_.Add("resolveVisitorId");
    return Settings::Get<std::string>(Settings::VISITOR_ID, std::string("visitor-1"));
  };
  c.createInstanceLock = [this](const std::string&) {
    return std::make_unique<FakeLock>(lockFree_);
  };
  c.createInstallerExecutor = [this](IInstallerExecutorObserver& observer,
                                     const InstallerItem& item) {
    // Keeps the observer of the newest runner, for Finish to report to.
    installObserver_ = &observer;
    return std::make_unique<FakeExecutor>(observer, item.id, journal_, script_);
  };
  c.setLocale = [this](const std::string& locale, const std::string& id) {
    journal_.Add("SetLocale " + locale + " " + id);
    return true;
  };
  c.availableDiskSpace = [this](const boost::filesystem::path& path) {
    // Looks up the exact path text, so an entry for a parent folder does not count. Other paths
    // get 2^50 bytes, which is 1,125,899,906,842,624.
    const auto found = freeSpace_.find(path.string());
    return found == freeSpace_.end() ? std::uint64_t{1} << 50 : found->second;
  };
  return c;
}

// Keeps a plain pointer to the loop, which does not extend its life: use Loop only while the
// controller exists.
void ControllerTest::HandleBarriers(const std::shared_ptr<EventLoop>& loop) {
  loop_ = loop.get();
  loop->on<Barrier>([this](const Barrier& barrier) {
    progress_.change([&](LoopProgress& progress) { progress.barriersHandled = barrier.number; });
  });
  loop->on<StateChanged>([this](const StateChanged& event) {
    progress_.change([&](LoopProgress& progress) {
      progress.states.push_back(std::to_string(static_cast<int>(event.state)));
      // The controller stops its loop on this event: no barrier posted later is ever handled.
      progress.stopped |= event.state == State::EXIT;
    });
  });
}

// Replaces just the download factory of Fakes, so it has to register the barrier handler again.
// Nothing fills the request list here, so Requested, Downloaded and Failed cannot be used with
// these collaborators.
InstallerLogic::Collaborators ControllerTest::RealDownloads(FakeSplash::Reaction reaction) {
  InstallerLogic::Collaborators c = Fakes(nullptr, std::move(reaction));
  c.createDownloadAdapter = [this](std::shared_ptr<EventLoop> loop) {
    HandleBarriers(loop);
    EasyAFM::Options options;
    options.slowPacingWait = std::chrono::milliseconds(1);
    options.verySlowPacingWait = std::chrono::milliseconds(1);
    return std::make_shared<EasyAFM>(std::move(loop), options);
  };
  return c;
}

void ControllerTest::WhenSplashMade(InstallerLogic::Collaborators& collaborators,
                                    std::function<void(ISplashEventObserver&, ISplash&)> hook) {
  // The old factory is copied into the capture before the assignment; calling the member from
  // inside would make the new factory call itself. Hooks can be stacked: the one added first runs
  // first, and all run before the controller receives the splash.
  collaborators.createSplash = [create = collaborators.createSplash,
                                hook = std::move(hook)](ISplashEventObserver& observer) {
    auto splash = create(observer);
    hook(observer, *splash);
    return splash;
  };
}

// Start blocks the test thread, so the answer and the reactions must bring the run to its end by
// themselves.
bool ControllerTest::Run(InstallerLogic::Collaborators collaborators) {
  InstallerLogic logic(std::move(collaborators));
  return logic.Start();
}

void ControllerTest::Begin(const std::vector<Product>& products) {
  Begin(Fakes(Serve(ServedConfig(products).dump())));
  ASSERT_TRUE(journal_.WaitFor("SetPage START"));
  Sync();
}

// Returns without waiting, and User and Loop point to nothing until the controller has made its
// splash and download adapter. Wait for a journal entry that shows this before using them.
void ControllerTest::Begin(InstallerLogic::Collaborators collaborators) {
  logic_ = std::make_unique<InstallerLogic>(std::move(collaborators));
  run_ = std::thread([this] { result_ = logic_->Start(); });
}

void ControllerTest::Sync() {
  // Two rounds: a callback of the window is handled as one event, which may post one more.
  SyncOnce();
  SyncOnce();
}

// Posts a numbered marker behind the events already queued and waits until it is handled. After
// three earlier barriers the number is 4, and the wait ends when barriersHandled reaches 4. A
// stopped loop ends it too, since the marker would never be handled.
void ControllerTest::SyncOnce() {
  int number = 0;
  progress_.change([&](LoopProgress& progress) { number = ++progress.barriersPosted; });
  Loop().postEvent<Barrier>(number);
  ASSERT_TRUE(progress_.waitUntil([&](const LoopProgress& progress) {
    return progress.barriersHandled >= number || progress.stopped;
  })) << "the logic thread did not reach barrier "
      << number;
}

bool ControllerTest::End() {
  // Held runners must be let go first, or the join in ~FakeExecutor would wait forever.
  script_.Release();
  Loop().postEvent<StateChanged>(State::EXIT);
  return WaitForEnd();
}

// The thread must be joined before logic_ is destroyed, because it is still inside Start until
// then. A second call skips the join and returns the same result.
bool ControllerTest::WaitForEnd() {
  if (run_.joinable()) run_.join();
  logic_.reset();
  return result_;
}

DownloadItem ControllerTest::Requested(const std::string& id) const {
  std::lock_guard lock(mutex_);
  // Searches from the newest request, so after a product was requested twice the later request is
  // used. If there is none, the test is marked as failed but goes on with an empty item.
  for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
    if (it->id == id) return *it;
  }
  ADD_FAILURE() << "no request for " << id;
  return {};
}

// Reports a full download: Downloaded("a", 500) sends 500 of 500 bytes with progress 1. It writes
// no file, and the controller must already have requested the id.
void ControllerTest::Downloaded(const std::string& id, std::uint64_t bytes) {
  DownloadState state;
  state.status = DownloadStatus::Available;
  state.progress = 1;
  state.downloadedBytes = bytes;
  state.totalBytes = bytes;
  Post<FinishDownload>(id, state);
}

// The network error is the same refused connection whichever download error is passed.
void ControllerTest::Failed(const std::string& id, DownloadError error) {
  DownloadState state;
  state.status = DownloadStatus::Error;
  state.error = error;
  state.networkError = {Networking::ErrorCode::CONNECTION_FAILURE, "refused"};
  Post<FailDownload>(id, state);
}

// Calls the observer directly on the test thread instead of posting an event. The id is passed on
// unchecked, so it has to be the product whose install is running.
void ControllerTest::Finish(const std::string& id, IInstallerExecutorObserver::ProcessState state) {
  ASSERT_NE(installObserver_.load(), nullptr) << "no install has started";
  installObserver_.load()->OnProcessFinished(id, state);
}

std::vector<std::string> ControllerTest::States() const { return progress_.get().states; }

}  // namespace Orvane::Test
