#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/algorithm/string/join.hpp>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/ProgramVersion.h"
#include "platform/networking/UrlPolicy.h"
#include "src/logic/logic/ElapsedMilliseconds.h"
#include "src/logic/logic/Events.h"
#include "src/utils/Settings.h"
#include "src/utils/Translater.h"
#include "tests/src/logic/ControllerFakes.h"

namespace Orvane {
namespace {

using namespace Orvane::Test;

// Presses Install on the start page and closes the window on the install page, as a user would.
void InstallThenClose(ISplashEventObserver& observer, ISplash::Page page) {
  if (page == ISplash::START) {
    observer.OnStartButtonPressed();
  } else if (page == ISplash::PROGRESS) {
    observer.OnExitButtonPressed(page, "closed by the user");
  }
}

class InstallerLogicTest : public ControllerTest {
 protected:
  InstallerLogic::Collaborators Fakes(FakeDownloadAdapter::Answer answer,
                                      FakeSplash::Reaction reaction = InstallThenClose) {
    return ControllerTest::Fakes(std::move(answer), std::move(reaction));
  }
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
  EXPECT_LT(position("UpdateInstallerInfo"), position("SetPage START"));
  EXPECT_LT(position("SetPage START"), position("event BUNDLE_EULA_ACCEPTED"));
  EXPECT_LT(position("SetPage PROGRESS"), position("Close"));
  EXPECT_FALSE(journal_.Has("SetPage WAIT"));
}

// The fixed progress lines of construction, start and the run, in their order, as INFO.
TEST_F(InstallerLogicTest, LogsConstructionStartAndRunInFixedTexts) {
  Settings::Set(Settings::DISTRIB_NAME, std::string("Framewright_W7.run"));
  Settings::Set(Settings::PREFERRED_BROWSER, std::string("firefox"));
  EXPECT_FALSE(Run(Fakes(Serve(ServedConfig("served-product").dump()))));
  Settings::Unset(Settings::DISTRIB_NAME);

  const std::string locales = boost::algorithm::join(Translater::GetLocales(), ", ");
  const std::vector<std::string> expected{
      "I Installer started",
      "I Version: " + Core::ProgramVersion(),
      "I Build commit: " + Core::BuildCommit(),
      "I DistribName: Framewright_W7.run",
      "I Default locale: " + Translater::GetDefaultLocale() + ", available locales: [" + locales +
          "]",
      "I Product display name = Orvane Framewright",
      "I VisitorId used: visitor-1",
      "I Preferred browser: firefox",
      "I Config URL used: https://127.0.0.1/config.json",
      "I Main loop entered",
      "I Config parsed",
      "I StateChanged Event Triggered! Data: 1",
      "I StateChanged Event Triggered! Data: 2",
      "I Exit button pressed",
      "I StateChanged Event Triggered! Data: 3",
      "I Main loop exited",
  };
  const auto lines = log_.lines();
  auto from = lines.begin();
  for (const auto& line : expected) {
    const auto found = std::find(from, lines.end(), line);
    ASSERT_NE(found, lines.end()) << "missing or out of order: " << line;
    from = found + 1;
  }
  // From the window's thread, at a moment of its own.
  EXPECT_EQ(log_.linesContaining("Start button pressed"),
            std::vector<std::string>{"I Start button pressed"});
}

TEST_F(InstallerLogicTest, HandlesEveryEventOnOneLogicThreadOtherThanTheMainThread) {
  EXPECT_FALSE(Run(Fakes(Serve(ServedConfig("served-product").dump()))));
  const auto main = journal_.Threads("RunSplash");
  const auto configReady = journal_.Threads("SetPage START");
  const auto installing = journal_.Threads("SetPage PROGRESS");
  const auto product =
      journal_.Threads("download 1 served-product https://127.0.0.1/p/served-product.dmg path");
  ASSERT_EQ(configReady.size(), 1u);
  EXPECT_EQ(installing, configReady);
  EXPECT_EQ(product, configReady);
  EXPECT_NE(*configReady.begin(), *main.begin());
  // The window's callbacks too: the Install press arrives on the main thread and is handled on the
  // logic thread.
  EXPECT_EQ(journal_.Threads("event BUNDLE_EULA_ACCEPTED"), configReady);
  EXPECT_EQ(journal_.Threads("event BUNDLE_INSTALL_CANCELLED"), configReady);
}

// A stop from outside the window ends the run as closing the window does, naming the page last
// shown; one made before the run has started waits for it.
TEST_F(InstallerLogicTest, StopRequestEndsTheRunNamingThePageLastShown) {
  Begin({{"a"}});
  User().OnStartButtonPressed();
  Sync();
  Logic().RequestStop("SIGTERM");
  Logic().RequestStop("SIGHUP");
  EXPECT_FALSE(WaitForEnd());
  EXPECT_EQ(events_.Named("BUNDLE_INSTALL_CANCELLED"),
            (std::vector<std::map<std::string, std::string>>{{{"DOWNLOAD_ERROR_COUNT", "0"},
                                                              {"INSTALL_ERROR_COUNT", "0"},
                                                              {"SCREEN", "PROGRESS"},
                                                              {"ERROR_REASON", "SIGTERM"}}}));

  InstallerLogic early(Fakes(nullptr, nullptr));
  early.RequestStop("SIGINT");
  EXPECT_FALSE(early.Start());
  ASSERT_EQ(events_.Named("BUNDLE_INSTALL_CANCELLED").size(), 2u);
  EXPECT_EQ(events_.Named("BUNDLE_INSTALL_CANCELLED")[1].at("ERROR_REASON"), "SIGINT");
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
  EXPECT_TRUE(journal_.Has("download 1 framewright https://" ORVANE_DOWNLOAD_HOST
                           "/products/framewright.dmg path"));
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

struct RunRuleCase {
  const char* name;
  bool downloadFails;
  std::string served;  // the downloaded configuration file, when the download does not fail
  bool debug;
  Networking::TargetRule expected;
};

void PrintTo(const RunRuleCase& c, std::ostream* os) { *os << c.name; }

// A run that may reach this machine for the configuration URL the command line named.
class BuiltInConfigurationRuleTest : public InstallerLogicTest,
                                     public ::testing::WithParamInterface<RunRuleCase> {
 protected:
  void TearDown() override {
    InstallerLogicTest::TearDown();
    Settings::Unset(Settings::DEBUG);
  }
};

// Once the built-in configuration takes over, its requests and their redirects are judged by the
// public rule; without --debug nothing of it reaches this machine.
TEST_P(BuiltInConfigurationRuleTest, BuiltInConfigurationIsJudgedByItsOwnRule) {
  const RunRuleCase& c = GetParam();
  ASSERT_EQ(Networking::ProcessTargetRule(), Networking::TargetRule::LocalAllowed);
  if (c.debug) Settings::Set(Settings::DEBUG, true);
  FakeDownloadAdapter::Answer answer = Serve(c.served);
  if (c.downloadFails) {
    answer = [](EventLoop& loop, const DownloadItem& item) {
      if (item.type == DownloadType::CONFIG) loop.postEvent<FailDownload>(item);
    };
  }
  // The rule is read when the built-in configuration's first product is requested.
  std::optional<Networking::TargetRule> ruleAtProductRequest;
  auto collaborators = Fakes([&, answer](EventLoop& loop, const DownloadItem& item) {
    if (item.type == DownloadType::PRODUCT && !ruleAtProductRequest) {
      ruleAtProductRequest = Networking::ProcessTargetRule();
    }
    answer(loop, item);
  });
  EXPECT_FALSE(Run(std::move(collaborators)));
  EXPECT_EQ(ruleAtProductRequest, c.expected);
  EXPECT_EQ(Networking::ProcessTargetRule(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuiltInConfigurationRuleTest,
                         ::testing::Values(RunRuleCase{"DownloadedConfigurationKeepsTheRunsRule",
                                                       false, ServedConfig("product").dump(), false,
                                                       Networking::TargetRule::LocalAllowed},
                                           RunRuleCase{"DownloadFailed", true, "", false,
                                                       Networking::TargetRule::PublicHttps},
                                           RunRuleCase{"DownloadedConfigurationNotJson", false,
                                                       "<html>gateway</html>", false,
                                                       Networking::TargetRule::PublicHttps},
                                           RunRuleCase{"DownloadFailedWithDebug", true, "", true,
                                                       Networking::TargetRule::LocalAllowed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallerLogicTest, MissingRequiredPartsAreRefusedAtConstruction) {
  const struct {
    const char* name;
    std::function<void(InstallerLogic::Collaborators&)> remove;
  } cases[] = {
      {"download adapter", [](auto& c) { c.createDownloadAdapter = nullptr; }},
      {"URL generator", [](auto& c) { c.createUrlGenerator = nullptr; }},
      {"splash", [](auto& c) { c.createSplash = nullptr; }},
      {"visitor identifier", [](auto& c) { c.resolveVisitorId = nullptr; }},
      {"instance lock", [](auto& c) { c.createInstanceLock = nullptr; }},
  };
  for (const auto& c : cases) {
    auto collaborators = Fakes(nullptr);
    c.remove(collaborators);
    EXPECT_THROW(InstallerLogic logic(std::move(collaborators)), std::invalid_argument) << c.name;
  }
}

// Outside texts reach the log as one line each and without credentials, parsed or not.
TEST_F(InstallerLogicTest, OutsideTextsAreLoggedSafely) {
  const struct {
    const char* name;
    std::string url;
    std::string logged;
  } cases[] = {
      {"credentials", "https://user:secret@127.0.0.1/config.json",
       "I Config URL used: https://127.0.0.1/config.json"},
      {"line break", "https://user:secret@127.0.0.1/con\nfig.json\nI forged",
       "I Config URL used: https://127.0.0.1/con\\x0Afig.json\\x0AI forged"},
  };
  for (const auto& c : cases) {
    log_.clear();
    Settings::Set(Settings::CONFIG_URL, c.url);
    Settings::Set(Settings::DISTRIB_NAME, std::string("Setup_W1_\nI forged"));
    Begin(Fakes(nullptr));
    ASSERT_TRUE(log_.waitForLine("Config URL used: ")) << c.name;
    End();
    EXPECT_EQ(log_.linesContaining("Config URL used: "), std::vector<std::string>{c.logged})
        << c.name;
    EXPECT_EQ(log_.linesContaining("DistribName: "),
              std::vector<std::string>{"I DistribName: Setup_W1_\\x0AI forged"})
        << c.name;
    EXPECT_FALSE(log_.contains("secret")) << c.name;
  }
  Settings::Unset(Settings::DISTRIB_NAME);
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
