#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <boost/filesystem/path.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "src/logic/logic/EasyAFM.h"
#include "src/logic/logic/InstallerLogic.h"
#include "tests/support/ConfigBuilder.h"
#include "tests/support/Eventually.h"
#include "tests/support/Journal.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

// Fakes of the controller's collaborators, and a fixture that runs the controller with them.
namespace Orvane::Test {

using Json = nlohmann::json;

// The statistics events the controller sends, each checked against the one table of event names
// and their exact key sets (an event with a key too many or too few, or a name outside the table,
// is a violation). Safe for concurrent use.
class EventRecord {
 public:
  void Add(const Tracking::Instant::Event& event);
  std::vector<Tracking::Instant::Event> All() const;
  // The parameters of every event of that name, in order.
  std::vector<std::map<std::string, std::string>> Named(const std::string& name) const;
  std::vector<std::string> Names() const;
  std::vector<std::string> Violations() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Tracking::Instant::Event> events_;
  std::vector<std::string> violations_;
};

// A splash whose RunSplash serves a task queue on the calling thread until Close; records every
// call in the journal and, like the window, fires OnScreenShown inside SetPage.
class FakeSplash : public ISplash {
 public:
  using Reaction = std::function<void(ISplashEventObserver&, Page)>;

  FakeSplash(ISplashEventObserver& observer, Journal& journal, Reaction onPage);

  void RunSplash() override;
  void SetPage(Page page) override;
  void Close() override;
  // Ends RunSplash without reporting anything, as a window loop that fails would.
  void EndLoop();
  void UpdateProgress(int percent) override;
  void UpdateInstallerInfo() override;
  // Acts as the user on the start controls, which the window shows inside UpdateInstallerInfo.
  void OnInstallerInfo(std::function<void(ISplashEventObserver&)> reaction);
  void SetMainImage(std::string) override {}
  void SetDefaultMainImage() override {}
  void SetProgressImage(Page page, std::string bytes) override;
  void SetDefaultProgressImage(Page page) override;
  void SetDefaultText(const std::string& text) override;
  void SetCloseButtonState(ButtonState state) override;
  void ShowNoConnectionError() override;
  void ShowRetryDialog(const std::string& product,
                       IInstallerExecutorObserver::ProcessState state) override;
  void ShowPlatformRequiredDialog(const std::string&) override {}
  void ShowInstallerAlreadyRunningDialog(const std::string&) override {}
  void ShowNotEnoughDiskSpaceDialog(const std::string& path, unsigned long long requiredBytes,
                                    unsigned long long availableBytes) override;
  void ShowProgramIsRunningDialog(const std::string& text) override;

 private:
  void Post(std::function<void()> task);

  ISplashEventObserver& observer_;
  Journal& journal_;
  Reaction onPage_;
  std::function<void(ISplashEventObserver&)> onInstallerInfo_;
  std::atomic<Page> page_{static_cast<Page>(0)};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;
};

// Records every request ("download <type> <id> <url>[ path]", "retry <url>") and hands each to a
// scripted answer.
class FakeDownloadAdapter : public IDownloadAdapter {
 public:
  using Answer = std::function<void(EventLoop&, const DownloadItem&)>;

  FakeDownloadAdapter(std::shared_ptr<EventLoop> loop, Journal& journal, Answer answer,
                      std::function<void(const DownloadItem&)> keep);

  void download(DownloadItem item) override;
  void retryDownload(const std::string& url) override;

 private:
  std::shared_ptr<EventLoop> loop_;
  Journal& journal_;
  Answer answer_;
  std::function<void(const DownloadItem&)> keep_;
};

class FakeTracker : public IStatisticsTracker {
 public:
  FakeTracker(Journal& journal, EventRecord& events) : journal_(journal), events_(events) {}
  void Initialize(const std::string&, const std::string& id, const std::string&) override;
  void TrackEvent(Tracking::Instant::Event event) override;

 private:
  Journal& journal_;
  EventRecord& events_;
};

class FakeLock : public ILockableSync {
 public:
  explicit FakeLock(bool free) : free_(free) {}
  bool Lock() override { return free_; }
  bool TryLock(unsigned) override { return free_; }
  void Unlock() override {}

 private:
  bool free_;
};

// The results the fake install script runners report, per product, in order (success once a
// product's list is used up); results can be held back until released. In manual mode the runners
// report nothing: the test reports each result itself (ControllerTest::Finish).
class InstallScript {
 public:
  void Manual() { manual_ = true; }
  bool IsManual() const { return manual_; }
  void Results(const std::string& id, std::vector<IInstallerExecutorObserver::ProcessState> states);
  IInstallerExecutorObserver::ProcessState Next(const std::string& id);
  void Hold();
  void Release();
  void WaitUntilReleased() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::deque<IInstallerExecutorObserver::ProcessState>> results_;
  bool held_ = false;
  std::atomic<bool> manual_{false};
};

// A runner that reports OnProcessStarted inside Execute and its scripted result from a thread of
// its own, which its destructor joins (journal: "Execute <id>", "~Executor <id>").
class FakeExecutor : public IInstallerExecutor {
 public:
  FakeExecutor(IInstallerExecutorObserver& observer, std::string id, Journal& journal,
               InstallScript& script);
  ~FakeExecutor() override;
  void Execute() override;
  IInstallerExecutorObserver::ProcessState GetState() const override { return state_; }

 private:
  IInstallerExecutorObserver& observer_;
  std::string id_;
  Journal& journal_;
  InstallScript& script_;
  std::atomic<IInstallerExecutorObserver::ProcessState> state_{
      IInstallerExecutorObserver::NO_RESULT};
  std::thread waiting_;
};

// A product of a served configuration.
struct Product {
  Product(std::string id, int installOrder = 1, std::string sha256 = {}, std::string url = {})
      : id(std::move(id)),
        installOrder(installOrder),
        sha256(std::move(sha256)),
        url(std::move(url)) {}

  std::string id;
  int installOrder;
  std::string sha256;  // empty: none
  std::string url;     // empty: https://127.0.0.1/p/<id>.dmg
};

Json Item(const std::string& value);
Json ServedConfig(const std::vector<Product>& products);
Json ServedConfig(const std::string& id);

// Runs the controller with the fakes. Tests either run it on the test thread (Run) or start it on
// a thread of its own (Begin) and act as the user and the download manager from the test thread.
class ControllerTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Serves `text` as the downloaded configuration file.
  FakeDownloadAdapter::Answer Serve(const std::string& text);
  InstallerLogic::Collaborators Fakes(FakeDownloadAdapter::Answer answer,
                                      FakeSplash::Reaction reaction = nullptr);
  // The fakes, but downloads go through the real download adapter and manager (retries paced
  // without waiting).
  InstallerLogic::Collaborators RealDownloads(FakeSplash::Reaction reaction = nullptr);
  // Calls `hook` as soon as the controller has made its splash.
  static void WhenSplashMade(InstallerLogic::Collaborators& collaborators,
                             std::function<void(ISplashEventObserver&, ISplash&)> hook);
  bool Run(InstallerLogic::Collaborators collaborators);

  // Starts the run on a thread of its own and waits for the start page of the served products.
  void Begin(const std::vector<Product>& products);
  void Begin(InstallerLogic::Collaborators collaborators);
  // Waits until every event posted so far has been handled, and what they posted in turn, or
  // until the loop has stopped.
  void Sync();
  // Ends the run (without a cancellation report) and returns Start's result.
  bool End();
  // Waits until the run ends by itself and returns Start's result.
  bool WaitForEnd();
  ISplashEventObserver& User() { return *observer_; }
  InstallerLogic& Logic() { return *logic_; }
  EventLoop& Loop() { return *loop_; }
  // The request the controller made for that download id.
  DownloadItem Requested(const std::string& id) const;
  // A product download event of the request for `id` with that state.
  template <class T>
  void Post(const std::string& id, DownloadState state) {
    DownloadItem item = Requested(id);
    item.state = state;
    Loop().postEvent<T>(item);
  }
  void Downloaded(const std::string& id, std::uint64_t bytes);
  void Failed(const std::string& id, DownloadError error = DownloadError::GeneralError);
  // Reports an install script's result as a runner's waiting thread does (manual mode).
  void Finish(const std::string& id, IInstallerExecutorObserver::ProcessState state);

  std::vector<std::string> States() const;

  Journal journal_;
  EventRecord events_;
  InstallScript script_;
  Orvane::Test::LogCapture log_;
  Orvane::Test::ScratchFolder scratch_{"logic-test"};
  boost::filesystem::path folder_;
  bool lockFree_ = true;
  std::map<std::string, std::uint64_t> freeSpace_;  // by path; unlisted paths have plenty

 private:
  struct Barrier {
    int number = 0;
  };
  // How far the controller's loop has come.
  struct LoopProgress {
    int barriersPosted = 0;
    int barriersHandled = 0;
    bool stopped = false;             // the loop has handled an exit
    std::vector<std::string> states;  // every StateChanged the loop handled, as numbers
  };

  // Waits until every event posted so far has been handled, but not what they post in turn.
  void SyncOnce();
  // Registers the handler of Sync's barriers on the controller's loop.
  void HandleBarriers(const std::shared_ptr<EventLoop>& loop);

  mutable std::mutex mutex_;
  std::vector<DownloadItem> requests_;
  Watched<LoopProgress> progress_;
  EventLoop* loop_ = nullptr;
  ISplashEventObserver* observer_ = nullptr;
  std::atomic<IInstallerExecutorObserver*> installObserver_{nullptr};
  std::unique_ptr<InstallerLogic> logic_;
  std::thread run_;
  std::atomic<bool> result_{false};
};

}  // namespace Orvane::Test
