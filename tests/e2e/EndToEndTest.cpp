#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/FileContent.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempEnvironment.h"
#include "tools/demo/DemoSite.h"
#include "tools/demo/InstallerDriver.h"

namespace Orvane {
namespace {

namespace fs = std::filesystem;
using Demo::DemoSite;

// One analytics event as the statistics server or the event store holds it.
struct SentEvent {
  std::string name;
  std::string id;
  std::string previousId;
  bool received = false;
};

SentEvent FromJson(const nlohmann::json& event, bool received) {
  const auto& params = event.at("params");
  return {event.at("name"), params.value("UNIQUE_ID", ""),
          params.value("PREVIOUS_EVENT_UNIQUE_ID", ""), received};
}

// The run's events in the order the tracker chained them (each names the one before it); fails
// the test when the chain has a gap or a fork.
std::vector<SentEvent> InChainOrder(const std::vector<SentEvent>& events) {
  std::map<std::string, SentEvent> byPrevious;
  for (const auto& event : events) {
    EXPECT_TRUE(byPrevious.emplace(event.previousId, event).second) << "fork at " << event.name;
  }
  std::vector<SentEvent> chain;
  for (auto next = byPrevious.find(""); next != byPrevious.end();
       next = byPrevious.find(chain.back().id)) {
    chain.push_back(next->second);
  }
  EXPECT_EQ(chain.size(), events.size()) << "the events do not form one chain";
  return chain;
}

class EndToEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = std::make_unique<Demo::XDisplay>(true);
    Demo::EnsureGui();
  }
  static void TearDownTestSuite() { display_.reset(); }

  void SetUp() override {
    fs::create_directories(installFolder_);
    fs::create_directories(logs_);
  }

  // Runs the installer against `configUrl` with real clicks; screenshots are named after `prefix`.
  // `debug` adds "--debug" and these variables.
  Demo::RunResult Run(const std::string& configUrl, const std::string& prefix, bool install = true,
                      const std::vector<std::pair<std::string, std::string>>& debug = {}) {
    Demo::RunOptions options;
    options.program = ORVANE_INSTALLER_PATH;
    options.arguments = {"--log-path=" + logs_.string(), "--config-url=" + configUrl};
    options.environment = {{"ORVANE_INSTALL_FOLDER", installFolder_.string()}};
    if (!debug.empty()) {
      options.arguments.push_back("--debug");
      options.environment.insert(options.environment.end(), debug.begin(), debug.end());
    }
    options.install = install;
    options.screenshots = ORVANE_SCREENSHOT_DIR;
    options.prefix = prefix;
    return Demo::DriveInstaller(options);
  }

  void ExpectInstalled(const std::string& id) {
    for (const auto& [name, content] : DemoSite::productFiles(id)) {
      EXPECT_EQ(Orvane::Test::ReadFile(installFolder_ / id / name), content) << name;
    }
    const fs::path plist = env_.configHome() / "Preferences" / (id + ".plist");
    EXPECT_NE(Orvane::Test::ReadFile(plist).find("<string>en_US</string>"), std::string::npos)
        << Orvane::Test::ReadFile(plist);
  }

  std::string InfoLog() const {
    return Orvane::Test::ReadFile(logs_ / "Orvane Framewright Installer.INFO");
  }

  // Every event of the run: those the statistics server received, in arrival order, then those
  // still waiting in the event store for a later run.
  std::vector<SentEvent> RunEvents(const DemoSite& site) const {
    std::vector<SentEvent> events;
    for (const auto& request : site.statisticsRequests()) {
      const auto batch = nlohmann::json::parse(request.body);
      for (const auto& event : batch.at("events")) events.push_back(FromJson(event, true));
    }
    const fs::path store = env_.cacheHome() / "Orvane" / "framewright" / "EventsStorage";
    for (const auto& entry : fs::directory_iterator(store)) {
      if (entry.path().extension() == ".json") {
        events.push_back(
            FromJson(nlohmann::json::parse(Orvane::Test::ReadFile(entry.path())), false));
      }
    }
    return events;
  }

  // The installers' private temporary folders left in TMPDIR.
  std::vector<fs::path> TemporaryFolders() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(env_.tmp())) {
      if (entry.path().filename().string().rfind("WebInstaller-", 0) == 0) {
        found.push_back(entry.path());
      }
    }
    return found;
  }

  static std::unique_ptr<Demo::XDisplay> display_;
  Orvane::Test::TempEnvironment env_;
  fs::path installFolder_ = env_.root() / "install";
  fs::path logs_ = env_.root() / "logs";
};

std::unique_ptr<Demo::XDisplay> EndToEndTest::display_;

TEST_F(EndToEndTest, ConsentAndInstallClicksInstallTheProduct) {
  DemoSite site(DemoSite::Options{});
  const auto result = Run(site.configUrl(), "e2e-clean");

  EXPECT_TRUE(result.startPageShown);
  EXPECT_EQ(result.dialogsAnswered, 0);
  EXPECT_EQ(result.exitCode, 0) << InfoLog();
  ExpectInstalled("framewright");
  EXPECT_EQ(TemporaryFolders(), std::vector<fs::path>{});
  EXPECT_EQ(site.productRequests("framewright"), 1u);

  // The run's events, those the server got and those still in the store for a later run, link up
  // into one unbroken chain that ends with the bundle's end: the server can put them in the order
  // they happened, and none is lost or sent twice.
  const auto events = RunEvents(site);
  const auto chain = InChainOrder(events);
  ASSERT_FALSE(chain.empty());
  EXPECT_EQ(chain.back().name, "BUNDLE_INSTALL_FINISHED");
  std::set<std::string> received;
  for (const auto& event : events) {
    if (event.received) {
      EXPECT_TRUE(received.insert(event.id).second) << event.name;
    }
  }
  EXPECT_FALSE(received.empty());
}

// The product server drops the connection more often than the automatic retries allow: the retry
// dialog comes up, and Try Again finishes the install.
TEST_F(EndToEndTest, RetryDialogAfterRepeatedDropsSucceedsOnTryAgain) {
  DemoSite::Options options;
  options.productDrops = 6;
  DemoSite site(options);
  const auto result = Run(site.configUrl(), "e2e-retry");

  EXPECT_EQ(result.dialogsAnswered, 1);
  EXPECT_EQ(result.exitCode, 0) << InfoLog();
  ExpectInstalled("framewright");
  EXPECT_EQ(site.productRequests("framewright"), 7u);
  EXPECT_EQ(TemporaryFolders(), std::vector<fs::path>{});
}

// Without the configuration server the built-in configuration is used: its start page shows, and
// its product is fetched from where it says and installed. Its servers are the distributor's
// (build settings); this --debug run points them at the demo site, whose authority it trusts.
TEST_F(EndToEndTest, ConfigurationServerDownFallsBackToTheBuiltInConfiguration) {
  DemoSite::Options siteOptions;
  siteOptions.https = true;
  DemoSite site(siteOptions);
  const std::string origin = site.configUrl().substr(0, site.configUrl().rfind('/'));
  const std::string url =
      "http://127.0.0.1:" + std::to_string(Orvane::Test::closedLoopbackPort()) + "/config.json";
  const auto result =
      Run(url, "e2e-fallback", true,
          {{"ORVANE_CA_BUNDLE", site.caFile().string()}, {"ORVANE_DEFAULT_CONFIG_ORIGIN", origin}});

  EXPECT_TRUE(result.startPageShown);
  EXPECT_EQ(result.exitCode, 0);
  const std::string log = InfoLog();
  EXPECT_NE(log.find("Config URL used: " + url), std::string::npos) << log;
  EXPECT_NE(log.find("Built-in configuration's servers replaced by " + origin), std::string::npos)
      << log;
  EXPECT_NE(log.find("Configuration loaded successfully"), std::string::npos) << log;
  EXPECT_NE(log.find("HTTP download=" + origin + "/products/framewright.dmg"), std::string::npos)
      << log;
  ExpectInstalled("framewright");
}

}  // namespace
}  // namespace Orvane
