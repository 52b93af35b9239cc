#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/os/DistributionTag.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempEnvironment.h"

extern char** environ;

namespace Orvane {
namespace {

namespace fs = std::filesystem;

// Runs the installer with these arguments in the current environment; its exit code.
int RunInstaller(const std::vector<std::string>& arguments) {
  std::vector<std::string> texts{ORVANE_INSTALLER_PATH};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Read(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> Children(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  }
  return found;
}

// The INFO log file glog wrote into `folder` (not its symbolic link).
std::string InfoLog(const fs::path& folder) {
  for (const auto& file : Children(folder, "Orvane Framewright Installer.")) {
    if (!fs::is_symlink(file) && file.string().find(".log.INFO.") != std::string::npos) {
      return Read(file);
    }
  }
  return {};
}

class InstallerProcessTest : public ::testing::Test {
 protected:
  InstallerProcessTest() {
    env_.set("QT_QPA_PLATFORM", "offscreen");
    env_.set("APPIMAGE", std::nullopt);
    fs::create_directories(logs_);
  }

  // A distribution file carrying `json` in its tag trailer, made the running distribution.
  void StampDistribution(const std::string& json) {
    const fs::path file = env_.root() / "Orvane_Framewright.AppImage";
    std::ofstream(file, std::ios::binary)
        << "distribution payload" << Core::DistributionTag::encode(json);
    env_.set("APPIMAGE", file.string());
  }

  Orvane::Test::TempEnvironment env_;
  Orvane::Test::LoopbackHttpServer server_;
  fs::path logs_ = env_.root() / "logs";
};

TEST_F(InstallerProcessTest, LogsTheGeneratedConfigurationUrlIntoTheLogFolder) {
  const std::string base = server_.url("/wi/config.json");
  const int code =
      RunInstaller({"--log-path=" + logs_.string(), "--config-url=" + base + "-TAIL_WITH_ARGS-"});

  EXPECT_EQ(code, 1) << "no download adapter yet: the run cannot start";
  ASSERT_FALSE(Children(logs_, "Orvane Framewright Installer.").empty());
  const std::string log = InfoLog(logs_);
  const std::regex built(
      "Config URL used: " + std::regex_replace(base, std::regex(R"([.?])"), R"(\$&)") +
      R"(\?huid=[^&\s]*&visitorid=&app=appleframewright_webinstaller&app_ver=2-0-0)"
      R"(&partner=&os=[^&\s]*&os_bits=64&platform=64&cpu_arch=[^&\s]+)"
      R"(&bundle_name=&brand=orvane\n)");
  EXPECT_TRUE(std::regex_search(log, built)) << log;
  EXPECT_NE(log.find("No download adapter"), std::string::npos);
  EXPECT_NE(log.find("Mac application stopped"), std::string::npos);
}

TEST_F(InstallerProcessTest, StaticConfigurationUrlIsUsedAsItIs) {
  const std::string url = server_.url("/config.json");
  RunInstaller({"--log-path=" + logs_.string(), "--config-url=" + url});
  EXPECT_NE(InfoLog(logs_).find("Config URL used: " + url + "\n"), std::string::npos);
}

TEST_F(InstallerProcessTest, DistributionTagValuesReachTheSettings) {
  const std::string tagged = server_.url("/tagged.json");
  StampDistribution(R"({"browser":"C","config_url":")" + tagged +
                    R"(","visitorid":"tag-visitor"})");
  RunInstaller({"--log-path=" + logs_.string(), "--config-url=" + server_.url("/other.json")});
  const std::string log = InfoLog(logs_);
  EXPECT_NE(log.find("Config URL used: " + tagged + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("VisitorId used: tag-visitor\n"), std::string::npos);
  // A browser letter names no browser on this platform; the distribution's name decides.
  EXPECT_NE(log.find("Preferred browser: \n"), std::string::npos);
  EXPECT_EQ(log.find("Failed to parse Signature Tag"), std::string::npos);
}

TEST_F(InstallerProcessTest, BrokenTagIsLoggedAndStartUpGoesOn) {
  StampDistribution(R"({"browser":5,"config_url":"http://127.0.0.1:1/x.json"})");
  const std::string url = server_.url("/config.json");
  EXPECT_EQ(RunInstaller({"--log-path=" + logs_.string(), "--config-url=" + url}), 1);
  const std::string log = InfoLog(logs_);
  EXPECT_NE(log.find("Failed to parse Signature Tag. "), std::string::npos);
  EXPECT_NE(log.find("Config URL used: " + url + "\n"), std::string::npos);
}

TEST_F(InstallerProcessTest, TemporaryFolderIsRemovedUnlessDebug) {
  RunInstaller({"--config-url=" + server_.url("/config.json")});
  EXPECT_TRUE(Children(env_.tmp(), "WebInstaller-").empty());

  RunInstaller({"--debug", "--config-url=" + server_.url("/config.json")});
  const auto kept = Children(env_.tmp(), "WebInstaller-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(InfoLog(kept[0]).find("Config URL used: "), std::string::npos);
}

}  // namespace
}  // namespace Orvane
