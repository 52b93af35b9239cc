#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "src/logic/logic/Events.h"
#include "src/utils/Settings.h"
#include "src/utils/TempDir.h"
#include "tests/src/logic/ControllerFakes.h"

namespace Orvane {
namespace {

using namespace Orvane::Test;
using Params = std::map<std::string, std::string>;

class ControllerCallbacksTest : public ControllerTest {};

struct ScreenCase {
  std::string name;
  ISplash::Page page;
  std::string event;  // empty: none
  long reported;      // events after two showings
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class ScreenTest : public ControllerCallbacksTest,
                   public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenTest, PagesAreReportedOnceOrEachTime) {
  Begin({{"a"}});
  // The start page has been shown once by now; the others not yet.
  User().OnScreenShown(GetParam().page, true);
  User().OnScreenShown(GetParam().page, false);
  Sync();
  for (const char* name : {"DOWNLOAD_SCREEN_SHOWN", "INSTALL_SCREEN_SHOWN", "READY_SCREEN_SHOWN"}) {
    EXPECT_EQ(events_.Named(name).size(), name == GetParam().event ? GetParam().reported : 0u)
        << name;
  }
  if (GetParam().event.empty() || GetParam().event == "START_SCREEN_SHOWN") {
    EXPECT_EQ(events_.Named("START_SCREEN_SHOWN").size(), 1u);
    return;
  }
  const auto reported = events_.Named(GetParam().event);
  EXPECT_EQ(reported.front().at("DISPLAY_IMAGE"), "YES");
  EXPECT_EQ(reported.back().at("DISPLAY_IMAGE"), GetParam().reported == 1 ? "YES" : "NO");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenTest,
    ::testing::Values(ScreenCase{"Start", ISplash::START, "START_SCREEN_SHOWN", 1},
                      ScreenCase{"Progress", ISplash::PROGRESS, "DOWNLOAD_SCREEN_SHOWN", 1},
                      ScreenCase{"Wait", ISplash::WAIT, "INSTALL_SCREEN_SHOWN", 2},
                      ScreenCase{"Ready", ISplash::READY, "READY_SCREEN_SHOWN", 2},
                      ScreenCase{"Cancel", ISplash::CANCEL, "", 0},
                      ScreenCase{"Eula", ISplash::EULA, "", 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(ControllerCallbacksTest, StartImageIsReportedOnceOtherImagesEachTime) {
  Begin({{"a"}});
  User().OnScreenImageAdded(ISplash::START);
  User().OnScreenImageAdded(ISplash::START);
  User().OnScreenImageAdded(ISplash::PROGRESS);
  User().OnScreenImageAdded(ISplash::PROGRESS);
  Sync();
  EXPECT_EQ(
      events_.Named("SCREEN_IMAGE_ADDED"),
      (std::vector<Params>{
          {{"IMAGE_TYPE", "START"}}, {{"IMAGE_TYPE", "PROGRESS"}}, {{"IMAGE_TYPE", "PROGRESS"}}}));
}

TEST_F(ControllerCallbacksTest, WindowCallbacksAreReported) {
  Begin({{"a"}});
  const std::vector<std::pair<std::function<void()>, Tracking::Instant::Event>> cases{
      {[&] { User().OnEulaOpenSucceeded(); }, {"BUNDLE_EULA_REQUESTED", {{"RESULT", "SUCCEEDED"}}}},
      {[&] { User().OnEulaOpenFailed(); }, {"BUNDLE_EULA_REQUESTED", {{"RESULT", "FAILED"}}}},
      {[&] { User().OnEulaShown(); }, {"BUNDLE_EULA_SHOWN", {}}},
      {[&] { User().OnEulaHidden(); }, {"BUNDLE_EULA_HIDDEN", {}}},
      {[&] { User().OnSomethingWrongPopupShown("Retry dialog shown"); },
       {"SOMETHING_WRONG_POPUP_SHOWN",
        {{"DOWNLOAD_ERROR_COUNT", "0"},
         {"INSTALL_ERROR_COUNT", "0"},
         {"ERROR_REASON", "Retry dialog shown"}}}},
  };
  for (const auto& [call, expected] : cases) {
    const auto before = events_.All().size();
    call();
    Sync();
    const auto after = events_.All();
    ASSERT_EQ(after.size(), before + 1) << expected.name;
    EXPECT_EQ(after.back().name, expected.name);
    EXPECT_EQ(after.back().params, expected.params) << expected.name;
  }
}

struct ArchCase {
  std::string name;
  bool autodetect;
  bool translated;
  std::string url;
  std::string requested;
  bool reported;
};

void PrintTo(const ArchCase& c, std::ostream* os) { *os << c.name; }

class ArchTest : public ControllerCallbacksTest, public ::testing::WithParamInterface<ArchCase> {};

TEST_P(ArchTest, TranslatedProcessFetchesProductsForItsProcessor) {
  Json config = ServedConfig("a");
  config["data"]["Installers"][0]["url"] = Item(GetParam().url);
  config["data"]["Installers"][0]["autodetect_arch"] =
      Item(GetParam().autodetect ? "true" : "false");
  auto collaborators = Fakes(Serve(config.dump()));
  collaborators.isRunningTranslated = [translated = GetParam().translated] { return translated; };
  Begin(std::move(collaborators));
  ASSERT_TRUE(journal_.WaitFor("SetPage START"));
  EXPECT_EQ(Requested("a").url, GetParam().requested);
  const std::vector<Params> reported{{{"PRODUCT_NAME", "a"}}};
  EXPECT_EQ(events_.Named("PRODUCT_ARCH_CHANGED"),
            GetParam().reported ? reported : std::vector<Params>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchTest,
    ::testing::Values(ArchCase{"Folder", true, true, "https://127.0.0.1/x86_64/a.dmg",
                               "https://127.0.0.1/arm64/a.dmg", true},
                      ArchCase{"NameOnly", true, true, "https://127.0.0.1/p/a_x86_64.dmg",
                               "https://127.0.0.1/p/a_x86_64.dmg", true},
                      ArchCase{"NotTranslated", true, false, "https://127.0.0.1/x86_64/a.dmg",
                               "https://127.0.0.1/x86_64/a.dmg", false},
                      ArchCase{"NotAsked", false, true, "https://127.0.0.1/x86_64/a.dmg",
                               "https://127.0.0.1/x86_64/a.dmg", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(ControllerCallbacksTest, DiskImageNameCarriesOnlyAVisitorIdentifierFitForAFileName) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "^[0-9]+\\.dmg$"},
      {"abc-1", "^[0-9]+_Wabc-1_\\.dmg$"},
      {"../../escape", "^[0-9]+\\.dmg$"},
      {"a/b", "^[0-9]+\\.dmg$"},
  };
  std::vector<Product> products;
  for (std::size_t i = 0; i < cases.size(); ++i) products.emplace_back("p" + std::to_string(i));
  auto collaborators = Fakes(Serve(ServedConfig(products).dump()));
  // The identifier of each product's request is the one stored when that product is parsed.
  collaborators.createDownloadAdapter = [create = collaborators.createDownloadAdapter,
                                         cases](std::shared_ptr<EventLoop> loop) {
    auto adapter = create(loop);
    struct Switching : IDownloadAdapter {
      std::shared_ptr<IDownloadAdapter> inner;
      std::vector<std::pair<std::string, std::string>> cases;
      std::size_t next = 0;
      void download(DownloadItem item) override {
        inner->download(item);
        if (item.type == DownloadType::CONFIG || item.type == DownloadType::PRODUCT) {
          if (next < cases.size()) Settings::Set(Settings::VISITOR_ID, cases[next++].first);
        }
      }
      void retryDownload(const std::string& url) override { inner->retryDownload(url); }
    };
    auto switching = std::make_shared<Switching>();
    switching->inner = adapter;
    switching->cases = cases;
    return switching;
  };
  Begin(std::move(collaborators));
  ASSERT_TRUE(journal_.WaitFor("SetPage START"));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto path = Requested("p" + std::to_string(i)).path;
    EXPECT_EQ(path.parent_path(), Util::GetTempDir()) << cases[i].first;
    EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(cases[i].second)))
        << cases[i].first << ": " << path.filename().string();
  }
}

TEST_F(ControllerCallbacksTest, EqualInstallOrdersKeepTheConfigurationOrder) {
  script_.Manual();
  Begin({{"first", 2}, {"second", 1}, {"third", 2}});
  for (const char* id : {"first", "second", "third"}) Downloaded(id, 10);
  User().OnStartButtonPressed();
  Sync();
  EXPECT_EQ(journal_.WithPrefix("Execute"),
            (std::vector<std::string>{"Execute second", "Execute first", "Execute third"}));
}

TEST_F(ControllerCallbacksTest, ExitOnTheStartPageIsReportedOnce) {
  Begin({{"a"}});
  User().OnExitButtonPressed(ISplash::START, "USER");
  ASSERT_TRUE(journal_.WaitFor("Close"));
  User().OnExitButtonPressed(ISplash::START, "USER");
  EXPECT_FALSE(WaitForEnd());
  EXPECT_EQ(events_.Named("BUNDLE_INSTALL_CANCELLED"),
            (std::vector<Params>{{{"DOWNLOAD_ERROR_COUNT", "0"},
                                  {"INSTALL_ERROR_COUNT", "0"},
                                  {"SCREEN", "START"},
                                  {"ERROR_REASON", "USER"}}}));
}

TEST_F(ControllerCallbacksTest, SecondInstanceFetchesNothingButTheConfigurationAndCloses) {
  lockFree_ = false;
  auto collaborators = Fakes(Serve(ServedConfig("a").dump()));
  collaborators.bringToFront = [this] { journal_.Add("bringToFront"); };
  EXPECT_FALSE(Run(std::move(collaborators)));
  EXPECT_TRUE(journal_.Has("download 2 config https://127.0.0.1/config.json"));
  EXPECT_FALSE(journal_.HasPrefix("download 1"));
  EXPECT_FALSE(journal_.HasPrefix("download 0"));
  EXPECT_FALSE(journal_.Has("SetPage START"));
  EXPECT_TRUE(journal_.Has("bringToFront"));
  EXPECT_EQ(events_.Named("BUNDLE_INSTALL_CANCELLED"),
            (std::vector<Params>{
                {{"DOWNLOAD_ERROR_COUNT", "0"},
                 {"INSTALL_ERROR_COUNT", "0"},
                 {"SCREEN", ""},
                 {"ERROR_REASON",
                  "Self-closing another WI: installer for bundle Orvane Framewright already "
                  "running."}}}));
}

struct FindingCase {
  std::string name;
  std::function<void(Json&)> change;
  Tracking::Instant::Event reported;
};

void PrintTo(const FindingCase& c, std::ostream* os) { *os << c.name; }

class FindingTest : public ControllerCallbacksTest,
                    public ::testing::WithParamInterface<FindingCase> {};

TEST_P(FindingTest, ConfigurationFindingsAreReported) {
  Json config = ServedConfig("a");
  GetParam().change(config);
  Begin(Fakes(Serve(config.dump())));
  ASSERT_TRUE(journal_.WaitFor("SetPage START"));
  EXPECT_EQ(events_.Named(GetParam().reported.name),
            std::vector<Params>{GetParam().reported.params});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindingTest,
    ::testing::Values(FindingCase{"MissingSection",
                                  [](Json& c) { c["data"].erase("Statistics"); },
                                  {"WI_CONFIG_GET_PARAM_ERROR",
                                   {{"WI_CONFIG_GET_PARAM_NAME", "Statistics"}}}},
                      FindingCase{"EmptyVersion",
                                  [](Json& c) { c["data"]["Product"]["version"] = Item(""); },
                                  {"WI_CONFIG_GET_FEATURE_ERROR",
                                   {{"WI_CONFIG_GET_FEATURE_NAME", "version"},
                                    {"WI_CONFIG_GET_PARAM_NAME", "Product"}}}},
                      FindingCase{"Served", [](Json&) {}, {"WI_CONFIG_FILE_UPDATED", {}}}),
    [](const auto& info) { return info.param.name; });

// Serves the configuration, then every image and product as soon as it is asked for.
FakeDownloadAdapter::Answer ServeEverything(FakeDownloadAdapter::Answer config) {
  return [config](EventLoop& loop, const DownloadItem& item) {
    if (item.type == DownloadType::CONFIG) return config(loop, item);
    DownloadItem done = item;
    done.state.totalBytes = done.state.downloadedBytes = 10;
    done.state.status = DownloadStatus::Downloading;
    loop.postEvent<StartDownload>(done);
    done.state.status = DownloadStatus::Available;
    done.state.progress = 1;
    loop.postEvent<FinishDownload>(done);
  };
}

TEST_F(ControllerCallbacksTest, CleanRunOfTwoProductsReportsEveryStepOnce) {
  const auto pressInstall = [](ISplashEventObserver& observer, ISplash::Page page) {
    if (page == ISplash::START) observer.OnStartButtonPressed();
  };
  EXPECT_FALSE(
      Run(Fakes(ServeEverything(Serve(ServedConfig(std::vector<Product>{{"a"}, {"b"}}).dump())),
                pressInstall)));

  const auto names = events_.Names();
  const auto count = [&](const std::string& name) {
    return std::count(names.begin(), names.end(), name);
  };
  for (const char* once :
       {"CONFIG_SCREEN_SHOWN", "CONFIG_DOWNLOAD_STARTED", "CONFIG_DOWNLOAD_COMPLETED",
        "WI_CONFIG_FILE_UPDATED", "BUNDLE_INSTALL_STARTED", "START_SCREEN_SHOWN",
        "BUNDLE_DOWNLOAD_STARTED", "BUNDLE_DOWNLOAD_FINISHED", "BUNDLE_EULA_ACCEPTED",
        "DOWNLOAD_SCREEN_SHOWN", "INSTALL_SCREEN_SHOWN", "BUNDLE_INSTALL_FINISHED"}) {
    EXPECT_EQ(count(once), 1) << once;
  }
  for (const char* twice : {"PRODUCT_DOWNLOAD_STARTED", "PRODUCT_DOWNLOAD_FINISHED",
                            "PRODUCT_INSTALL_STARTED", "PRODUCT_INSTALL_FINISHED"}) {
    EXPECT_EQ(count(twice), 2) << twice;
  }
  EXPECT_EQ(count("IMAGE_DOWNLOAD_COMPLETED"), 4);
  for (const char* never : {"BUNDLE_INSTALL_CANCELLED", "WI_CONFIG_FILE_NOT_UPDATED",
                            "PRODUCT_INSTALL_FAILED", "PRODUCT_DOWNLOAD_ERROR"}) {
    EXPECT_EQ(count(never), 0) << never;
  }
  const auto position = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  EXPECT_LT(position("BUNDLE_INSTALL_STARTED"), position("PRODUCT_DOWNLOAD_STARTED"));
  EXPECT_LT(position("START_SCREEN_SHOWN"), position("PRODUCT_DOWNLOAD_STARTED"));
  // Sent before the statistics section was read: the tracker keeps them until then.
  EXPECT_LT(journal_.Position("event CONFIG_SCREEN_SHOWN"),
            journal_.Position("event CONFIG_DOWNLOAD_STARTED"));
  EXPECT_LT(journal_.Position("event CONFIG_DOWNLOAD_STARTED"),
            journal_.Position("event CONFIG_DOWNLOAD_COMPLETED"));
  EXPECT_LT(journal_.Position("event CONFIG_DOWNLOAD_COMPLETED"),
            journal_.Position("Initialize served-stats"));
  EXPECT_EQ(States(), (std::vector<std::string>{"1", "2", "3"}));
}

}  // namespace
}  // namespace Orvane
