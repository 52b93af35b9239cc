#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "src/logic/logic/ConfigUrlGenerator.h"
#include "src/logic/logic/ElapsedMilliseconds.h"
#include "src/logic/logic/Events.h"
#include "src/logic/logic/InstallerLogic.h"
#include "src/utils/Settings.h"
#include "src/utils/Utils.h"
#include "tests/support/LogCapture.h"

namespace Orvane {
namespace {

using Json = nlohmann::json;

// What the fakes saw, with the thread of each call.
class Journal {
 public:
  void Add(const std::string& entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
    threads_[entry].insert(std::this_thread::get_id());
  }
  std::vector<std::string> Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  bool Has(const std::string& entry) const { return Count(entry) > 0; }
  long Count(const std::string& entry) const {
    const auto entries = Entries();
    return std::count(entries.begin(), entries.end(), entry);
  }
  bool HasPrefix(const std::string& prefix) const {
    for (const auto& entry : Entries()) {
      if (entry.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  std::set<std::thread::id> Threads(const std::string& entry) const {
    std::lock_guard lock(mutex_);
    const auto found = threads_.find(entry);
    return found == threads_.end() ? std::set<std::thread::id>{} : found->second;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
  std::map<std::string, std::set<std::thread::id>> threads_;
};

// A splash whose RunSplash serves a task queue on the calling (main) thread until Close.
class FakeSplash : public ISplash {
 public:
  using Reaction = std::function<void(ISplashEventObserver&, Page)>;

  FakeSplash(ISplashEventObserver& observer, Journal& journal, Reaction onPage)
      : observer_(observer), journal_(journal), onPage_(std::move(onPage)) {}

  void RunSplash() override {
    journal_.Add("RunSplash");
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return closed_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }
  void SetPage(Page page) override {
    page_ = page;
    journal_.Add("SetPage " + std::to_string(page));
    observer_.OnScreenShown(page, false);
    if (onPage_) {
      Post([this, page] { onPage_(observer_, page); });
    }
  }
  void Close() override {
    journal_.Add("Close");
    observer_.OnExitButtonPressed(page_, "USER");
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  // Ends RunSplash without reporting anything, as a window loop that fails would.
  void EndLoop() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  void UpdateProgress(int percent) override {
    journal_.Add("UpdateProgress " + std::to_string(percent));
  }
  void UpdateInstallerInfo() override { journal_.Add("UpdateInstallerInfo"); }
  void SetMainImage(std::string) override {}
  void SetDefaultMainImage() override {}
  void SetProgressImage(Page, std::string) override {}
  void SetDefaultProgressImage(Page) override {}
  void SetDefaultText(const std::string& text) override { journal_.Add("SetDefaultText " + text); }
  void SetCloseButtonState(ButtonState) override {}
  void ShowNoConnectionError() override { journal_.Add("ShowNoConnectionError"); }
  void ShowRetryDialog(const std::string&, IInstallerExecutorObserver::ProcessState) override {}
  void ShowPlatformRequiredDialog(const std::string&) override {}
  void ShowInstallerAlreadyRunningDialog(const std::string&) override {}
  void ShowNotEnoughDiskSpaceDialog(const std::string&, unsigned long long,
                                    unsigned long long) override {}
  void ShowProgramIsRunningDialog(const std::string&) override {}

 private:
  void Post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    changed_.notify_all();
  }

  ISplashEventObserver& observer_;
  Journal& journal_;
  Reaction onPage_;
  std::atomic<Page> page_{static_cast<Page>(0)};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;
};

// Answers the configuration request at once with a scripted event; records every request.
class FakeDownloadAdapter : public IDownloadAdapter {
 public:
  using Answer = std::function<void(EventLoop&, const DownloadItem&)>;

  FakeDownloadAdapter(std::shared_ptr<EventLoop> loop, Journal& journal, Answer answer)
      : loop_(std::move(loop)), journal_(journal), answer_(std::move(answer)) {}

  void download(DownloadItem item) override {
    journal_.Add("download " + std::to_string(item.type) + " " + item.id + " " + item.url +
                 (item.path.empty() ? "" : " path"));
    if (answer_) answer_(*loop_, item);
  }
  void retryDownload(const std::string& url) override { journal_.Add("retry " + url); }

 private:
  std::shared_ptr<EventLoop> loop_;
  Journal& journal_;
  Answer answer_;
};

class FakeTracker : public IStatisticsTracker {
 public:
  explicit FakeTracker(Journal& journal) : journal_(journal) {}
  void Initialize(const std::string&, const std::string& id, const std::string&) override {
    journal_.Add("Initialize " + id);
  }
  void TrackEvent(Tracking::Instant::Event event) override { journal_.Add("event " + event.name); }

 private:
  Journal& journal_;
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

Json Item(const std::string& value) { return Json{{"DefaultValue", value}}; }

Json ServedConfig(const std::string& id) {
  return Json{{"configname", "served"},
              {"data",
               {{"Installers", Json::array({{{"id", Item(id)},
                                             {"url", Item("https://127.0.0.1/p/" + id + ".dmg")},
                                             {"install_order", Item("1")}}})},
                {"Product", {{"version", Item("4.0")}}},
                {"Splash",
                 {{"start", Item("https://127.0.0.1/i/--locale--/start.png")},
                  {"progress", Item("https://127.0.0.1/i/progress.png")},
                  {"wait", Item("https://127.0.0.1/i/wait.png")},
                  {"ready", Item("https://127.0.0.1/i/ready.png")}}},
                {"Statistics",
                 {{"url", Item("https://127.0.0.1/s")},
                  {"id", Item("served-stats")},
                  {"targetApplicationId", Item("t")}}}}}};
}

// Presses Install on the start page and closes the window on the install page, as a user would.
void InstallThenClose(ISplashEventObserver& observer, ISplash::Page page) {
  if (page == ISplash::START) {
    observer.OnStartButtonPressed();
  } else if (page == ISplash::PROGRESS) {
    observer.OnExitButtonPressed(page, "closed by the user");
  }
}

class InstallerLogicTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { Util::CleanupTempDir(); }

  void SetUp() override {
    folder_ = boost::filesystem::temp_directory_path() /
              boost::filesystem::unique_path("logic-test-%%%%%%%%");
    boost::filesystem::create_directories(folder_);
    Settings::Set(Settings::CONFIG_URL, std::string("https://127.0.0.1/config.json"));
    Settings::Set(Settings::PRODUCT_DISPLAY_NAME, std::string("Orvane Framewright"));
    Settings::Unset(Settings::STAGING_VALUE);
    Settings::Set(Settings::LOCALE, std::string("de-DE"));
  }
  void TearDown() override { boost::filesystem::remove_all(folder_); }

  // Serves `text` as the downloaded configuration file.
  FakeDownloadAdapter::Answer Serve(const std::string& text) {
    const auto file = folder_ / "config.json";
    std::ofstream(file.string(), std::ios::binary) << text;
    return [file](EventLoop& loop, const DownloadItem& item) {
      if (item.type != DownloadType::CONFIG) return;
      DownloadItem done = item;
      done.path = file;
      loop.postEvent<StartDownload>(done);
      loop.postEvent<FinishDownload>(done);
    };
  }

  InstallerLogic::Collaborators Fakes(FakeDownloadAdapter::Answer answer,
                                      FakeSplash::Reaction reaction = InstallThenClose) {
    InstallerLogic::Collaborators c;
    c.createDownloadAdapter = [this, answer](std::shared_ptr<EventLoop> loop) {
      return std::make_shared<FakeDownloadAdapter>(std::move(loop), journal_, answer);
    };
    c.createStatisticsTracker = [this] { return std::make_shared<FakeTracker>(journal_); };
    c.createUrlGenerator = [] { return std::make_unique<ConfigUrlGenerator>(); };
    c.createSplash = [this, reaction](ISplashEventObserver& observer) {
      return std::make_unique<FakeSplash>(observer, journal_, reaction);
    };
    c.resolveVisitorId = [this](const std::shared_ptr<IStatisticsTracker>&) {
      journal_.Add("resolveVisitorId");
      return std::string("visitor-1");
    };
    c.createInstanceLock = [this](const std::string&) {
      return std::make_unique<FakeLock>(lockFree_);
    };
    return c;
  }

  // Calls `hook` on the main thread as soon as the controller has made its splash.
  static void WhenSplashMade(InstallerLogic::Collaborators& collaborators,
                             std::function<void(ISplashEventObserver&, ISplash&)> hook) {
    collaborators.createSplash = [create = collaborators.createSplash,
                                  hook = std::move(hook)](ISplashEventObserver& observer) {
      auto splash = create(observer);
      hook(observer, *splash);
      return splash;
    };
  }

  bool Run(InstallerLogic::Collaborators collaborators) {
    InstallerLogic logic(std::move(collaborators));
    return logic.Start();
  }

  std::vector<std::string> States() const {
    std::vector<std::string> states;
    for (const auto& line : log_.linesContaining("StateChanged Event Triggered! Data: ")) {
      states.push_back(line.substr(line.size() - 1));
    }
    return states;
  }

  Journal journal_;
  Orvane::Test::LogCapture log_;
  boost::filesystem::path folder_;
  bool lockFree_ = true;
};

TEST_F(InstallerLogicTest, GoesFromLoadingToStartScreenToInstallingToExit) {
  EXPECT_FALSE(Run(Fakes(Serve(ServedConfig("served-product").dump()))));

  EXPECT_EQ(States(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(log_.contains("Config URL used: https://127.0.0.1/config.json"));
  EXPECT_TRUE(log_.contains("Main loop exited"));
  EXPECT_TRUE(journal_.Has("download 2 config https://127.0.0.1/config.json"));
  EXPECT_TRUE(
      journal_.Has("download 1 served-product https://127.0.0.1/p/served-product.dmg path"));
  EXPECT_TRUE(journal_.Has("download 0 START https://127.0.0.1/i/de-DE/start.png path"));
  EXPECT_TRUE(journal_.Has("Initialize served-stats"));
  EXPECT_TRUE(journal_.Has("event BUNDLE_INSTALL_CANCELLED"));
  EXPECT_TRUE(journal_.Has("Close"));

  const auto entries = journal_.Entries();
  const auto position = [&](const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) - entries.begin();
  };
  EXPECT_LT(position("resolveVisitorId"), position("event CONFIG_SCREEN_SHOWN"));
  EXPECT_LT(position("event CONFIG_DOWNLOAD_STARTED"), position("event CONFIG_DOWNLOAD_COMPLETED"));
  EXPECT_LT(position("event WI_CONFIG_FILE_UPDATED"), position("event BUNDLE_INSTALL_STARTED"));
  EXPECT_LT(position("UpdateInstallerInfo"), position("SetPage 1"));
  EXPECT_LT(position("SetPage 1"), position("event BUNDLE_EULA_ACCEPTED"));
  EXPECT_LT(position("SetPage 4"), position("Close"));
  EXPECT_FALSE(journal_.Has("SetPage 5"));
}

TEST_F(InstallerLogicTest, HandlesEveryEventOnOneLogicThreadOtherThanTheMainThread) {
  EXPECT_FALSE(Run(Fakes(Serve(ServedConfig("served-product").dump()))));
  const auto main = journal_.Threads("RunSplash");
  const auto configReady = journal_.Threads("SetPage 1");
  const auto installing = journal_.Threads("SetPage 4");
  const auto product =
      journal_.Threads("download 1 served-product https://127.0.0.1/p/served-product.dmg path");
  ASSERT_EQ(configReady.size(), 1u);
  EXPECT_EQ(installing, configReady);
  EXPECT_EQ(product, configReady);
  EXPECT_NE(*configReady.begin(), *main.begin());
  EXPECT_EQ(journal_.Threads("event BUNDLE_EULA_ACCEPTED"), main);
}

struct FallbackCase {
  std::string name;
  std::function<std::string()> served;  // the configuration file's text
  bool downloadFails = false;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

std::string Broken(const std::function<void(Json&)>& change) {
  Json config = ServedConfig("broken-product");
  change(config);
  return config.dump();
}

class FallbackTest : public InstallerLogicTest,
                     public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FallbackTest, BrokenConfigurationFallsBackToTheBuiltInDefault) {
  FakeDownloadAdapter::Answer answer = Serve(GetParam().served());
  if (GetParam().downloadFails) {
    answer = [](EventLoop& loop, const DownloadItem& item) {
      if (item.type == DownloadType::CONFIG) loop.postEvent<FailDownload>(item);
    };
  }
  EXPECT_FALSE(Run(Fakes(answer)));
  EXPECT_EQ(States(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(
      journal_.Has("download 1 framewright http://127.0.0.1:8765/products/framewright.dmg path"));
  EXPECT_FALSE(journal_.HasPrefix("download 1 broken-product"));
  EXPECT_TRUE(journal_.Has("Initialize framewright-installer"));
  EXPECT_EQ(Settings::Get<std::string>(Settings::CONFIG_NAME), "framewright_default");
  EXPECT_FALSE(journal_.Has("ShowNoConnectionError"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FallbackTest,
    ::testing::Values(
        FallbackCase{"DownloadFailed", [] { return std::string(); }, true},
        FallbackCase{"NotJson", [] { return std::string("<html>gateway</html>"); }},
        FallbackCase{"EmptyFile", [] { return std::string(); }},
        FallbackCase{"NotAnObject", [] { return std::string("[]"); }},
        FallbackCase{"MissingSection",
                     [] { return Broken([](Json& c) { c["data"].erase("Statistics"); }); }},
        FallbackCase{
            "EmptyRequiredValue",
            [] { return Broken([](Json& c) { c["data"]["Product"]["version"] = Item(""); }); }},
        FallbackCase{"ValueOfWrongType",
                     [] {
                       return Broken(
                           [](Json& c) { c["data"]["Splash"]["ready"]["DefaultValue"] = 3; });
                     }},
        FallbackCase{"WrongTypeAfterInstallers",
                     [] {
                       return Broken([](Json& c) {
                         c["data"]["Product"]["module_name"] = Json{{"DefaultValue", false}};
                       });
                     }},
        FallbackCase{"RepeatedInstallerIds",
                     [] {
                       return Broken([](Json& c) {
                         c["data"]["Installers"].push_back(c["data"]["Installers"][0]);
                       });
                     }},
        FallbackCase{"InstallerIdAsPath",
                     [] {
                       return Broken(
                           [](Json& c) { c["data"]["Installers"][0]["id"] = Item("../../etc"); });
                     }},
        FallbackCase{"ProductNotDiskImage",
                     [] {
                       return Broken([](Json& c) {
                         c["data"]["Installers"][0]["url"] = Item("https://127.0.0.1/p.sh");
                       });
                     }},
        FallbackCase{
            "SplashUrlNotUrl",
            [] { return Broken([](Json& c) { c["data"]["Splash"]["wait"] = Item("::"); }); }},
        FallbackCase{"ConfigNameNotText",
                     [] { return Broken([](Json& c) { c["configname"] = Json::array(); }); }}),
    [](const auto& info) { return info.param.name; });

TEST_F(InstallerLogicTest, WithoutADownloadAdapterTheRunEndsWithAFailure) {
  auto collaborators = Fakes(nullptr);
  collaborators.createDownloadAdapter = nullptr;
  EXPECT_TRUE(Run(std::move(collaborators)));
  EXPECT_TRUE(log_.contains("Config URL used: https://127.0.0.1/config.json"));
  EXPECT_TRUE(log_.contains("No download adapter"));
  EXPECT_FALSE(log_.contains("Main loop entered"));
  EXPECT_TRUE(journal_.Has("Close"));
  EXPECT_FALSE(journal_.Has("event BUNDLE_INSTALL_CANCELLED"));
}

TEST_F(InstallerLogicTest, ExceptionOnTheLogicThreadEndsTheRunWithAFailure) {
  auto collaborators = Fakes(nullptr);
  collaborators.resolveVisitorId = [](const std::shared_ptr<IStatisticsTracker>&) -> std::string {
    throw std::runtime_error("identity service exploded");
  };
  EXPECT_TRUE(Run(std::move(collaborators)));
  EXPECT_TRUE(log_.contains("identity service exploded"));
  EXPECT_TRUE(journal_.Has("Close"));
  EXPECT_FALSE(journal_.Has("event BUNDLE_INSTALL_CANCELLED"));
}

TEST_F(InstallerLogicTest, ExitRequestedTwiceBeforeItIsHandledIsReportedOnce) {
  auto collaborators = Fakes(Serve(ServedConfig("served-product").dump()));
  // Two exit requests (the user's close and a dialog's Cancel, say) before the logic thread runs.
  WhenSplashMade(collaborators, [](ISplashEventObserver& o, ISplash&) {
    o.OnExitButtonPressed(ISplash::Page(0), "closed");
    o.OnExitButtonPressed(ISplash::CANCEL, "Retry dialog cancelled!");
  });
  EXPECT_FALSE(Run(std::move(collaborators)));
  EXPECT_EQ(journal_.Count("event BUNDLE_INSTALL_CANCELLED"), 1);
  EXPECT_EQ(States(), (std::vector<std::string>{"3"}));
}

TEST_F(InstallerLogicTest, ThrowingHandlerLeavesTheLoopRunningSoTheUserCanStillLeave) {
  const auto serve = Serve(ServedConfig("served-product").dump());
  auto answer = [serve](EventLoop& loop, const DownloadItem& item) {
    if (item.type == DownloadType::IMAGE) throw std::runtime_error("image request refused");
    serve(loop, item);
  };
  std::atomic<ISplashEventObserver*> observer{nullptr};
  auto collaborators = Fakes(answer, nullptr);
  WhenSplashMade(collaborators, [&](ISplashEventObserver& o, ISplash&) { observer = &o; });
  std::thread user([&] {
    ASSERT_TRUE(log_.waitForLine("image request refused").has_value());
    observer.load()->OnExitButtonPressed(ISplash::Page(0), "gave up");
  });
  {
    InstallerLogic logic(std::move(collaborators));
    EXPECT_FALSE(logic.Start());
    // The user's thread may still be inside its post when the run ends.
    user.join();
  }
  EXPECT_EQ(States(), (std::vector<std::string>{"3"}));
}

TEST_F(InstallerLogicTest, SecondInstanceExitsBeforeTheStartScreen) {
  lockFree_ = false;
  EXPECT_FALSE(Run(Fakes(Serve(ServedConfig("served-product").dump()))));
  EXPECT_TRUE(journal_.Has("event BUNDLE_INSTALL_REPEATED_DETECTED"));
  EXPECT_EQ(States(), (std::vector<std::string>{"3"}));
  EXPECT_TRUE(log_.contains("already installing"));
}

TEST_F(InstallerLogicTest, SplashLoopEndingByItselfEndsTheRunInsteadOfHanging) {
  auto collaborators = Fakes(nullptr);
  // The window's loop ends without any exit request: no state change would ever stop the logic
  // thread, which the main thread then joins.
  WhenSplashMade(collaborators, [](ISplashEventObserver&, ISplash& splash) {
    static_cast<FakeSplash&>(splash).EndLoop();
  });
  EXPECT_FALSE(Run(std::move(collaborators)));
  EXPECT_EQ(States(), (std::vector<std::string>{"3"}));
  EXPECT_TRUE(journal_.Has("Close"));
}

TEST(ElapsedMillisecondsTest, IsNeverZeroAndTruncates) {
  const std::vector<std::pair<std::int64_t, std::int64_t>> cases{
      {0, 1},       {999999, 1},  {-999999, 1},       {1000000, 1},
      {1999999, 1}, {2000000, 2}, {5400000000, 5400}, {-2000000, -2}};
  const std::chrono::steady_clock::time_point start{std::chrono::hours(1)};
  for (const auto& [nanoseconds, expected] : cases) {
    EXPECT_EQ(ElapsedMilliseconds(start, start + std::chrono::nanoseconds(nanoseconds)), expected)
        << nanoseconds;
  }
}

}  // namespace
}  // namespace Orvane
