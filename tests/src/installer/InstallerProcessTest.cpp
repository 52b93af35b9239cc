#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/DistributionTag.h"
#include "platform/os/InstanceLock.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileContent.h"
#include "tests/support/IdentityServer.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/OtherUser.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TempEnvironment.h"
#include "tests/support/TestCertificates.h"

extern char** environ;

namespace Orvane {
namespace {

namespace fs = std::filesystem;
using Test::Eventually;
using Test::kEventuallyDeadline;

// Starts `program` with these arguments in the current environment; its process id, or -1.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> texts{program};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The exit code of a wait status, or 128 plus the signal that ended the process.
int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs `program` to its end; its exit code (ExitCode).
int RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  const pid_t pid = StartProgram(program, arguments);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return ExitCode(status);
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
      return Orvane::Test::ReadFile(file);
    }
  }
  return {};
}

// The lines of `log` that are WARNINGs and contain `text`.
std::size_t WarningsWith(const std::string& log, const std::string& text) {
  std::size_t found = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind('W', 0) == 0 && line.find(text) != std::string::npos) ++found;
  }
  return found;
}

// A user other than the one running the tests ("nobody").
constexpr uid_t kOtherUser = 65534;

class InstallerProcessTest : public ::testing::Test {
 protected:
  InstallerProcessTest() {
    env_.set("QT_QPA_PLATFORM", "offscreen");
    env_.set("APPIMAGE", std::nullopt);
    env_.set("APPDIR", std::nullopt);
    // Runs given "--debug" ask this identity service, which knows the identifiers the tests tag.
    env_.set("ORVANE_VISITORID_URL", identity_.baseUrl());
    for (const char* known : {"tag-visitor", "own-1", "77"}) {
      identity_.answer(std::string("/used/") + known, R"({"exist":true})");
    }
    fs::create_directories(logs_);
  }

  // Runs `program` until the server has been asked for the configuration at `path`, then stops it
  // as closing the window does (with a stop signal); its exit code.
  int RunUntilConfigRequested(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& path = "/config.json") {
    const std::size_t before = server_.requestCount(path);
    const pid_t pid = StartProgram(program, arguments);
    if (pid < 0) return -1;
    EXPECT_TRUE(server_.waitForRequests(path, before + 1, kEventuallyDeadline))
        << "no request for " << path;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return ExitCode(status);
  }

  int RunInstaller(const std::vector<std::string>& arguments,
                   const std::string& path = "/config.json") {
    return RunUntilConfigRequested(ORVANE_INSTALLER_PATH, arguments, path);
  }

  // A copy of the program named `name`, stamped with `json` by the stamping tool.
  fs::path StampedCopy(const std::string& name, const std::string& json) {
    const fs::path file = env_.root() / name;
    EXPECT_EQ(RunProgram(ORVANE_STAMP_TAG_TOOL, {ORVANE_INSTALLER_PATH, file.string(), json}), 0);
    return file;
  }

  // A copy of the program that ends in `trailer`, written here: the stamping tool writes only
  // tags it finds sound.
  fs::path CopyEndingIn(const std::string& name, const std::string& trailer) {
    const fs::path file = env_.root() / name;
    fs::copy_file(ORVANE_INSTALLER_PATH, file, fs::copy_options::overwrite_existing);
    std::ofstream(file, std::ios::binary | std::ios::app) << trailer;
    return file;
  }

  // Makes a stamped copy the running distribution, as an AppImage runtime does: $APPIMAGE names
  // the image file and $APPDIR its mount point, so the file's name is the distribution name.
  void StampDistribution(const std::string& json) {
    env_.set("APPIMAGE", StampedCopy("Orvane_SetupC_W77_.AppImage", json).string());
    env_.set("APPDIR", (env_.root() / "mnt").string());
  }

  Orvane::Test::TempEnvironment env_;
  Orvane::Test::LoopbackHttpServer server_;
  Orvane::Test::IdentityServer identity_;
  fs::path logs_ = env_.root() / "logs";
};

TEST_F(InstallerProcessTest, LogsTheGeneratedConfigurationUrlIntoTheLogFolder) {
  const std::string base = server_.url("/wi/config.json");
  const int code =
      RunInstaller({"--log-path=" + logs_.string(), "--config-url=" + base + "-TAIL_WITH_ARGS-"},
                   "/wi/config.json");

  EXPECT_EQ(code, 0);
  ASSERT_FALSE(Children(logs_, "Orvane Framewright Installer.").empty());
  const std::string log = InfoLog(logs_);
  const std::regex built(
      "Config URL used: " + std::regex_replace(base, std::regex(R"([.?])"), R"(\$&)") +
      R"(\?huid=[^&\s]*&visitorid=[^&\s]*&app=appleframewright_webinstaller&app_ver=2-0-0)"
      R"(&partner=&os=[^&\s]*&os_bits=64&platform=64&cpu_arch=[^&\s]+)"
      R"(&bundle_name=&brand=orvane\n)");
  EXPECT_TRUE(std::regex_search(log, built)) << log;
  const auto asked = server_.requestsTo("/wi/config.json");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front().method, "GET");
  EXPECT_NE(asked.front().query.find("&os_bits=64&"), std::string::npos) << asked.front().query;
  EXPECT_NE(log.find("Mac application stopped"), std::string::npos);
}

// A certificate authority named by the environment is trusted only by a run given "--debug".
TEST_F(InstallerProcessTest, CaBundleFromTheEnvironmentIsTrustedOnlyWithDebug) {
  const auto& certificates = Orvane::Test::TestCertificates::shared();
  Orvane::Test::LoopbackHttpServer secure(certificates.serverCertFile(),
                                          certificates.serverKeyFile());
  env_.set("ORVANE_CA_BUNDLE", certificates.caCertFile().string());
  const std::string url = secure.url("/config.json");

  const pid_t pid =
      StartProgram(ORVANE_INSTALLER_PATH, {"--log-path=" + logs_.string(), "--config-url=" + url});
  ASSERT_GT(pid, 0);
  Eventually(
      [&] { return InfoLog(logs_).find("request=" + url + " failed") != std::string::npos; });
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  const std::string log = InfoLog(logs_);
  EXPECT_NE(log.find("ORVANE_CA_BUNDLE ignored: it is read only with --debug"), std::string::npos)
      << log;
  EXPECT_NE(log.find("request=" + url + " failed"), std::string::npos) << log;
  EXPECT_EQ(secure.requestCount("/config.json"), 0u) << "the handshake must fail";

  fs::remove_all(logs_);
  const std::size_t before = secure.requestCount("/config.json");
  const pid_t trusted = StartProgram(
      ORVANE_INSTALLER_PATH, {"--debug", "--log-path=" + logs_.string(), "--config-url=" + url});
  ASSERT_GT(trusted, 0);
  EXPECT_TRUE(secure.waitForRequests("/config.json", before + 1, kEventuallyDeadline));
  kill(trusted, SIGTERM);
  int status = 0;
  waitpid(trusted, &status, 0);
  EXPECT_EQ(ExitCode(status), 0);
}

TEST_F(InstallerProcessTest, StaticConfigurationUrlIsUsedAsItIs) {
  const std::string url = server_.url("/config.json");
  RunInstaller({"--log-path=" + logs_.string(), "--config-url=" + url});
  EXPECT_NE(InfoLog(logs_).find("Config URL used: " + url + "\n"), std::string::npos);
}

// A configuration URL that the run's rule refuses ("--config-url" without "--debug" lets plain http
// reach only this machine) is never asked for: one WARNING names it and the true reason, and the
// built-in configuration takes over. An unreachable proxy stands for every other server.
TEST_F(InstallerProcessTest, RefusedConfigurationUrlIsNeverRequested) {
  const std::string unreachable =
      "http://127.0.0.1:" + std::to_string(Orvane::Test::closedLoopbackPort());
  env_.set("https_proxy", unreachable);
  env_.set("http_proxy", unreachable);
  env_.set("no_proxy", "");
  const struct {
    std::string url;
    std::string reason;
  } cases[] = {
      {"https://cfg.example:99999/config.json", "port out of range (above 65535)"},
      {"http://cfg.example/config.json", "plain http is allowed only to a loopback host"},
  };
  for (const auto& c : cases) {
    const fs::path logs = logs_ / c.reason.substr(0, c.reason.find(' '));
    fs::create_directories(logs);
    const std::string warning =
        "Config URL " + c.url + " refused: " + c.reason + "; the built-in configuration takes over";
    const pid_t pid = StartProgram(ORVANE_INSTALLER_PATH,
                                   {"--log-path=" + logs.string(), "--config-url=" + c.url});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Eventually([&] { return InfoLog(logs).find(warning) != std::string::npos; }))
        << c.url;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(ExitCode(status), 0) << c.url;
    const std::string log = InfoLog(logs);
    EXPECT_EQ(WarningsWith(log, "cfg.example"), 1u) << log;
    EXPECT_EQ(log.find("Refused request"), std::string::npos) << log;
    EXPECT_NE(log.find("Config parsed"), std::string::npos) << log;
  }
}

TEST_F(InstallerProcessTest, DistributionTagValuesReachTheSettings) {
  const std::string tagged = server_.url("/tagged.json");
  StampDistribution(R"({"browser":"C","config_url":")" + tagged +
                    R"(","visitorid":"tag-visitor"})");
  EXPECT_EQ(RunInstaller({"--debug", "--log-path=" + logs_.string(),
                          "--config-url=" + server_.url("/other.json")},
                         "/tagged.json"),
            0);
  const std::string log = InfoLog(logs_);
  EXPECT_NE(log.find("DistribName: Orvane_SetupC_W77_\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Config URL used: " + tagged + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("VisitorId used: tag-visitor\n"), std::string::npos);
  // A browser letter names no browser on this platform; the distribution's name decides.
  EXPECT_NE(log.find("Preferred browser: Google Chrome\n"), std::string::npos);
  EXPECT_EQ(log.find("Failed to parse Signature Tag"), std::string::npos);
}

TEST_F(InstallerProcessTest, TagsThatGiveNothingLeaveTheChoiceToTheFileName) {
  const std::string commandLineUrl = server_.url("/config.json");
  const struct {
    const char* name;
    std::string tag;
    bool errorLogged;
  } cases[] = {
      {"empty visitor", R"({"visitorid":"","config_url":""})", false},
      {"visitor that is not an identifier", R"({"visitorid":"../../x"})", false},
      {"browser that is not text", R"({"browser":5,"config_url":"http://127.0.0.1:1/x.json"})",
       true},
  };
  for (const auto& c : cases) {
    StampDistribution(c.tag);
    fs::remove_all(logs_);
    EXPECT_EQ(
        RunInstaller({"--debug", "--log-path=" + logs_.string(), "--config-url=" + commandLineUrl}),
        0)
        << c.name;
    const std::string log = InfoLog(logs_);
    EXPECT_EQ(log.find("Failed to parse Signature Tag. ") != std::string::npos, c.errorLogged)
        << c.name;
    EXPECT_NE(log.find("Config URL used: " + commandLineUrl + "\n"), std::string::npos) << c.name;
    EXPECT_NE(log.find("VisitorId used: 77\n"), std::string::npos) << c.name;
    EXPECT_NE(log.find("Preferred browser: Google Chrome\n"), std::string::npos) << c.name;
  }
}

TEST_F(InstallerProcessTest, StampedProgramReadsItsOwnTag) {
  const std::string tagged = server_.url("/own.json");
  const fs::path program =
      StampedCopy("installer", R"({"config_url":")" + tagged + R"(","visitorid":"own-1"})");
  EXPECT_EQ(RunUntilConfigRequested(program.string(), {"--debug", "--log-path=" + logs_.string()},
                                    "/own.json"),
            0);
  const std::string log = InfoLog(logs_);
  EXPECT_NE(log.find("Config URL used: " + tagged + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("VisitorId used: own-1\n"), std::string::npos);
}

// The program judges its tag: a trailer that is sound but holds no usable JSON object is the
// program's parse error, while a broken trailer is the reader's warning naming the program's file.
TEST_F(InstallerProcessTest, TagsTheProgramCannotUseAreReportedByTheProgram) {
  const std::string brokenFooter = std::string("\xFF\xFF\xFF\x00\x00\x00\x00\x00", 8) + "ORVTAG01";
  const struct {
    const char* name;
    std::string trailer;
    std::string line;
  } cases[] = {
      {"array", Core::DistributionTag::encode("[1,2]"),
       "] Failed to parse Signature Tag. Cannot parse this tag as JSON\n"},
      {"empty object", Core::DistributionTag::encode("{}"),
       "] Failed to parse Signature Tag. Cannot parse this tag as JSON\n"},
      {"JSON, a NUL and more",
       Core::DistributionTag::encode(std::string(R"({"visitorid":"v"})") + '\0' + "x"),
       "] Failed to parse Signature Tag. [json.exception.parse_error.101] parse error at byte 18: "
       "NUL byte in the text\n"},
      {"length over the bound", brokenFooter, "] Distribution tag of {program} ignored: "},
  };
  int copies = 0;
  for (const auto& c : cases) {
    const fs::path program = CopyEndingIn("installer-" + std::to_string(++copies), c.trailer);
    fs::remove_all(logs_);
    EXPECT_EQ(
        RunUntilConfigRequested(program.string(), {"--log-path=" + logs_.string(),
                                                   "--config-url=" + server_.url("/config.json")}),
        0)
        << c.name;
    const std::string log = InfoLog(logs_);
    std::string line = c.line;
    if (const auto at = line.find("{program}"); at != std::string::npos) {
      line.replace(at, 9, program.string());
    }
    EXPECT_NE(log.find(line), std::string::npos) << c.name << "\n" << log;
    EXPECT_EQ(log.find("/proc/self/exe"), std::string::npos) << c.name;
    EXPECT_EQ(log.find("VisitorId used: v\n"), std::string::npos) << c.name;
  }
}

// A stop signal ends a real run as closing the window does: the run's temporary folder goes, no
// crash report is written and the signal does not kill the process.
TEST_F(InstallerProcessTest, StopSignalsEndTheRunAndLeaveNothingBehind) {
  const struct {
    int signal;
    const char* name;
  } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& c : cases) {
    // The signal may come before the run has begun; a few runs are made until one is stopped by
    // it.
    bool stoppedMidRun = false;
    for (int run = 0; run < 20 && !stoppedMidRun; ++run) {
      fs::remove_all(logs_);
      const pid_t pid = StartProgram(
          ORVANE_INSTALLER_PATH,
          {"--log-path=" + logs_.string(), "--config-url=" + server_.url("/config.json")});
      ASSERT_GT(pid, 0);
      int status = 0;
      bool ended = false;
      Eventually([&] {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        return ended || !Children(env_.tmp(), "WebInstaller-").empty();
      });
      if (!ended) {
        kill(pid, c.signal);
        waitpid(pid, &status, 0);
      }
      EXPECT_TRUE(WIFEXITED(status)) << c.name << " ended the run with " << ExitCode(status);
      EXPECT_TRUE(Children(env_.tmp(), "WebInstaller-").empty()) << c.name;
      EXPECT_TRUE(Children(logs_, "crash-").empty()) << c.name;
      stoppedMidRun =
          InfoLog(logs_).find(std::string("Stop requested: ") + c.name + "\n") != std::string::npos;
    }
    EXPECT_TRUE(stoppedMidRun) << c.name;
  }
}

TEST_F(InstallerProcessTest, TemporaryFolderIsRemovedUnlessDebug) {
  // Another installer's folder is never touched.
  const fs::path foreign = env_.tmp() / "WebInstaller-1";
  fs::create_directories(foreign);
  const struct {
    std::vector<std::string> arguments;
    bool kept;
  } cases[] = {
      {{}, false},
      {{"--debug"}, true},
      {{"--debug=true"}, true},
      {{"--debug=0"}, false},
      // A bare "--log-path" holds no folder: it is ignored and the logs go to the temporary folder.
      {{"--log-path", "--debug=yes"}, false},
      {{"--log-path", "--debug"}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("--config-url=" + server_.url("/config.json"));
    const std::string name = arguments.front();
    EXPECT_EQ(RunInstaller(arguments), 0) << name;
    const auto kept = Children(env_.tmp(), "WebInstaller-");
    ASSERT_EQ(kept.size(), c.kept ? 2u : 1u) << name;
    for (const auto& folder : kept) {
      if (folder == foreign) continue;
      EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << name;
      EXPECT_NE(InfoLog(folder).find("Config URL used: "), std::string::npos) << name;
      fs::remove_all(folder);
    }
  }
  EXPECT_TRUE(fs::exists(foreign));
}

// An installer killed outright leaves its temporary folder behind (logs, configuration, partial
// downloads) and the install environment of a script it ran; the next run removes them once its
// window is up, and leaves a running installer's folder alone.
TEST_F(InstallerProcessTest, LeftoversOfKilledInstallersAreRemovedByTheNextRun) {
  const std::vector<std::string> arguments{"--config-url=" + server_.url("/config.json")};
  // Starts an installer; its temporary folder once it holds the owner lock.
  const auto startInstaller = [&](pid_t& pid) {
    const auto before = Children(env_.tmp(), "WebInstaller-");
    pid = StartProgram(ORVANE_INSTALLER_PATH, arguments);
    fs::path made;
    EXPECT_TRUE(Eventually([&] {
      for (const auto& folder : Children(env_.tmp(), "WebInstaller-")) {
        if (std::find(before.begin(), before.end(), folder) == before.end() &&
            fs::exists(folder / "owner.lock")) {
          made = folder;
        }
      }
      return !made.empty();
    }));
    return made;
  };
  // Killed while it fetches its configuration.
  pid_t killed = 0;
  const fs::path killedFolder = startInstaller(killed);
  ASSERT_FALSE(killedFolder.empty());
  EXPECT_TRUE(server_.waitForRequests("/config.json", 1, kEventuallyDeadline));
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  ASSERT_TRUE(fs::exists(killedFolder));
  const fs::path plists = env_.configHome() / "Preferences";
  fs::create_directories(plists);
  const std::string killedEnvironment = "com.orvane.install_env." + std::to_string(killed);
  const std::vector<fs::path> killedPlists = {plists / (killedEnvironment + ".1.product.plist"),
                                              plists / (killedEnvironment + ".lock")};
  for (const auto& file : killedPlists) std::ofstream(file) << "left by a killed installer";
  pid_t running = 0;
  const fs::path runningFolder = startInstaller(running);
  ASSERT_FALSE(runningFolder.empty());

  pid_t next = 0;
  startInstaller(next);
  EXPECT_TRUE(Eventually([&] { return !fs::exists(killedFolder); }));
  for (const auto& file : killedPlists) {
    EXPECT_TRUE(Eventually([&] { return !fs::exists(file); })) << file;
  }
  // The sweep has ended with the run that made it.
  for (const pid_t pid : {next, running}) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(ExitCode(status), 0);
    if (pid == next) {
      EXPECT_TRUE(fs::exists(runningFolder));
    }
  }
}

// A root run started with the caller's TMPDIR and XDG_RUNTIME_DIR (sudo -E) makes, locks and leaves
// nothing in the caller's folders: it uses /tmp and a runtime folder of its own, says so once, and
// the caller's later runs still get their single-instance lock. Its own folders are used as they
// are, without a word.
TEST_F(InstallerProcessTest, ARootRunUsesTheCallersTemporaryAndRuntimeFoldersOnlyWhenItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folders to another user";
  // The caller's folders, where the caller can reach them.
  env_.set("TMPDIR", "/tmp");
  const Orvane::Test::ScratchFolder caller("orvane-caller");
  fs::permissions(caller.path(), fs::perms::owner_all | fs::perms::others_exec);
  const fs::path callerTmp = caller.path() / "tmp";
  const fs::path callerRuntime = caller.path() / "run";
  for (const auto& folder : {callerTmp, callerRuntime}) {
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
    ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
  }
  const fs::path ownRuntime = "/tmp/orvane-runtime-0";
  const struct {
    const char* name;
    fs::path tmp;
    fs::path runtime;
    bool refused;
  } cases[] = {
      {"the run's own", env_.tmp(), env_.runtimeDir(), false},
      {"the caller's", callerTmp, callerRuntime, true},
  };
  for (const auto& c : cases) {
    env_.set("TMPDIR", c.tmp.string());
    env_.set("XDG_RUNTIME_DIR", c.runtime.string());
    const fs::path usedTmp = c.refused ? fs::path("/tmp") : c.tmp;
    const fs::path usedRuntime = c.refused ? ownRuntime : c.runtime;
    const std::string config = server_.url("/config.json");
    // "--debug" keeps the run's temporary folder and the log in it.
    EXPECT_EQ(RunInstaller({"--debug", "--config-url=" + config}), 0) << c.name;

    fs::path made;
    for (const auto& folder : Children(usedTmp, "WebInstaller-")) {
      if (InfoLog(folder).find("Config URL used: " + config) != std::string::npos) made = folder;
    }
    if (made.empty()) {
      ADD_FAILURE() << c.name << ": no temporary folder in " << usedTmp;
      continue;
    }
    const std::string log = InfoLog(made);
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << c.name;
    fs::remove_all(made);
    EXPECT_TRUE(fs::exists(usedRuntime / "orvaneframewright.lock")) << c.name;
    EXPECT_EQ(WarningsWith(log, "Not using the folder \"" + c.tmp.string() + "\""),
              c.refused ? 1u : 0u)
        << c.name << "\n"
        << log;
    EXPECT_EQ(WarningsWith(log, "Not using the folder \"" + c.runtime.string() + "\""),
              c.refused ? 1u : 0u)
        << c.name << "\n"
        << log;
    EXPECT_EQ(WarningsWith(log, "Not using the folder"), c.refused ? 2u : 0u) << c.name;
  }
  // Nothing of root's is left in the caller's folders (no run folder, lock file or runtime-root),
  // and the caller's own run takes its lock there.
  EXPECT_TRUE(fs::is_empty(callerTmp));
  EXPECT_TRUE(fs::is_empty(callerRuntime));
  env_.set("XDG_RUNTIME_DIR", callerRuntime.string());
  EXPECT_TRUE(Orvane::Test::RunAsOtherUser([] {
    return Core::InstanceLock::ForUser("orvaneframewright")->tryLock(0) ==
           Core::InstanceLock::Outcome::Held;
  }));
}

}  // namespace
}  // namespace Orvane
