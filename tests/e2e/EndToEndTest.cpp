#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempEnvironment.h"
#include "tools/demo/DemoSite.h"
#include "tools/demo/InstallerDriver.h"

namespace Orvane {
namespace {

namespace fs = std::filesystem;
using Demo::DemoSite;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
  Demo::RunResult Run(const std::string& configUrl, const std::string& prefix,
                      bool install = true) {
    Demo::RunOptions options;
    options.program = ORVANE_INSTALLER_PATH;
    options.arguments = {"--log-path=" + logs_.string(), "--config-url=" + configUrl};
    options.environment = {{"ORVANE_INSTALL_FOLDER", installFolder_.string()}};
    options.install = install;
    options.screenshots = ORVANE_SCREENSHOT_DIR;
    options.prefix = prefix;
    return Demo::DriveInstaller(options);
  }

  void ExpectInstalled(const std::string& id) {
    for (const auto& [name, content] : DemoSite::productFiles(id)) {
      EXPECT_EQ(Read(installFolder_ / id / name), content) << name;
    }
    const fs::path plist = env_.home() / "Library" / "Preferences" / (id + ".plist");
    EXPECT_NE(Read(plist).find("<string>en_US</string>"), std::string::npos) << Read(plist);
  }

  std::string InfoLog() const { return Read(logs_ / "Orvane Framewright Installer.INFO"); }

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

// Without the configuration server the built-in configuration is used: its start page shows and
// its product is asked for where it says.
TEST_F(EndToEndTest, ConfigurationServerDownFallsBackToTheBuiltInConfiguration) {
  const std::string url =
      "http://127.0.0.1:" + std::to_string(Orvane::Test::closedLoopbackPort()) + "/config.json";
  const auto result = Run(url, "e2e-fallback", false);

  EXPECT_TRUE(result.startPageShown);
  EXPECT_EQ(result.exitCode, 0);
  const std::string log = InfoLog();
  EXPECT_NE(log.find("Config URL used: " + url), std::string::npos) << log;
  EXPECT_NE(log.find("Configuration loaded successfully"), std::string::npos) << log;
  EXPECT_NE(log.find("HTTP download=http://127.0.0.1:8765/products/framewright.dmg"),
            std::string::npos)
      << log;
  EXPECT_EQ(TemporaryFolders(), std::vector<fs::path>{});
}

}  // namespace
}  // namespace Orvane
