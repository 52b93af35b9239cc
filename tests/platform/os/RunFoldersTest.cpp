#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/RunFolders.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Core {
namespace {

namespace fs = std::filesystem;

// A user other than the one running the tests ("nobody").
constexpr uid_t kOtherUser = 65534;
// Unset as a group, since a value left from the shell that started the tests could bring a refusal
// of its own and break the counts of exactly one line.
const std::vector<std::string> kVariables = {"TMPDIR", "TMP", "TEMP", "TEMPDIR", "XDG_RUNTIME_DIR"};

// Copies the value, so that it outlives later changes to the environment, and keeps an unset
// variable (nullopt) apart from one set to an empty string.
std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// Uses lchown so that a link itself changes hands; chown would follow it and give away the folder
// it leads to. False when the call fails, as it does without root's rights.
bool GiveToOtherUser(const fs::path& path) {
  return ::lchown(path.c_str(), kOtherUser, kOtherUser) == 0;
}

// How the run's folder variables stand after SettleRunFolders.
struct Settled {
  // What SettleRunFolders returned: the tests expect one line for a refused folder and none for a
  // kept one.
  std::vector<std::string> refused;
  std::optional<std::string> tmpdir;
  std::optional<std::string> runtime;
};

class RunFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reachable by the other user, as /home is.
    fs::permissions(environment_.root(), fs::perms::owner_all | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
    for (const auto& name : kVariables) environment_.set(name, std::nullopt);
    fs::create_directories(systemTemp());
    fs::permissions(systemTemp(), fs::perms::all | fs::perms::sticky_bit);
  }

  // Stands in for /tmp: where a refused folder's replacements go.
  fs::path systemTemp() const { return environment_.root() / "system"; }
  // Has to match the name SettleRunFolders picks, as the tests compare whole paths; for root it
  // ends in "orvane-runtime-0".
  fs::path ownRuntime() const {
    return systemTemp() / ("orvane-runtime-" + std::to_string(::geteuid()));
  }

  // A folder of `mode` made at `name` in the test's folder.
  fs::path folder(const std::string& name, fs::perms mode = fs::perms::owner_all) const {
    // Only the last folder of a nested name gets `mode`; one that exists already is kept and just
    // has its mode set. So "theirs/root's" leaves the mode of "theirs" alone.
    const fs::path path = environment_.root() / name;
    fs::create_directories(path);
    fs::permissions(path, mode);
    return path;
  }

  // Takes one snapshot: sets the given variables, runs SettleRunFolders, reads the results and
  // unsets the whole group again, including what the call itself has set.
  Settled settle(const std::vector<std::pair<std::string, std::string>>& variables) {
    for (const auto& [name, value] : variables) environment_.set(name, value);
    // The braces evaluate from left to right, so SettleRunFolders has run before the two variables
    // are read. Reordering the fields of Settled would break this.
    Settled settled{SettleRunFolders(systemTemp()), Variable("TMPDIR"),
                    Variable("XDG_RUNTIME_DIR")};
    for (const auto& name : kVariables) environment_.set(name, std::nullopt);
    return settled;
  }

  Orvane::Test::TempEnvironment environment_;
};

// With nothing set there is nothing to refuse, and no runtime folder may be made for a variable
// that nobody asked for.
TEST_F(RunFoldersTest, UnsetVariablesStayUnset) {
  const Settled settled = settle({});
  EXPECT_TRUE(settled.refused.empty());
  EXPECT_FALSE(settled.tmpdir);
  EXPECT_FALSE(settled.runtime);
  EXPECT_FALSE(fs::exists(ownRuntime()));
}

// A root run keeps the caller's folders only when nobody else can change what their paths lead
// to; a refused one is replaced in the environment, with one line naming it and the fault.
TEST_F(RunFoldersTest, FoldersThatOthersControlAreReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
  const fs::path own = folder("own");
  const fs::path theirs = folder("theirs");
  // Stays root's when "theirs" is given away, as the change of owner does not reach down. The
  // fault can therefore only come from the folder above.
  const fs::path insideTheirs = folder("theirs/root's");
  const fs::path theirLink = environment_.root() / "their-link";
  // Leads to a folder that would be kept under its own name, so a refusal can only be due to the
  // link's owner.
  fs::create_directory_symlink(own, theirLink);
  ASSERT_TRUE(GiveToOtherUser(theirs) && GiveToOtherUser(theirLink));
  std::ofstream(environment_.root() / "file") << "x";
  const std::string notPrivate = "is not private to its owner";
  const struct {
    const char* name;
    std::string folder;
    // Empty: the folder is kept.
    std::string fault;
    // The same for XDG_RUNTIME_DIR, which must also be private: fixed names go there.
    std::string runtimeFault;
  } cases[] = {
      {"the run's own", own.string(), "", ""},
      {"the system's sticky /tmp", "/tmp", "", notPrivate},
      {"a shared sticky folder", folder("sticky", fs::perms::all | fs::perms::sticky_bit), "",
       notPrivate},
      {"readable by others", folder("readable", static_cast<fs::perms>(0755)), "", notPrivate},
      {"another user's", theirs.string(), "\"" + theirs.string() + "\" belongs to another user",
       "\"" + theirs.string() + "\" belongs to another user"},
      {"root's inside another user's", insideTheirs.string(),
       "\"" + theirs.string() + "\" belongs to another user",
       "\"" + theirs.string() + "\" belongs to another user"},
      {"another user's link to the run's own", theirLink.string(), "is a link of another user",
       "is a link of another user"},
      {"writable by others", folder("open", fs::perms::all).string(), "is writable by other users",
       notPrivate},
      {"missing", (environment_.root() / "missing").string(), "it is missing or no folder",
       "it is missing or no folder"},
      {"a file", (environment_.root() / "file").string(), "it is missing or no folder",
       "it is missing or no folder"},
      {"relative", "own", "is no absolute path", "is no absolute path"},
      {"empty", "", "is no absolute path", "is no absolute path"},
  };
  // TMP stands for the names read while TMPDIR is unset.
  for (const char* variable : {"TMPDIR", "TMP", "XDG_RUNTIME_DIR"}) {
    const bool runtime = std::string(variable) == "XDG_RUNTIME_DIR";
    for (const auto& c : cases) {
      const std::string name = std::string(variable) + ", " + c.name;
      // Clears what an earlier refused runtime case made, so that the existence check below speaks
      // for this case alone.
      fs::remove_all(ownRuntime());
      const Settled settled = settle({{variable, c.folder}});
      // The TMP cases read TMPDIR too, because the replacement for a refused TMP is expected
      // there.
      const std::optional<std::string>& result = runtime ? settled.runtime : settled.tmpdir;
      const std::string& fault = runtime ? c.runtimeFault : c.fault;
      if (fault.empty()) {
        EXPECT_TRUE(settled.refused.empty()) << name;
        // A kept folder leaves the environment as it was: TMPDIR=/tmp still reads "/tmp", while
        // TMP=/tmp leaves TMPDIR unset.
        EXPECT_EQ(result, variable == std::string("TMP") ? std::nullopt
                                                         : std::optional<std::string>(c.folder))
            << name;
        continue;
      }
      // Stops the test here on a wrong count, since front() on an empty vector is undefined.
      ASSERT_EQ(settled.refused.size(), 1u) << name;
      const std::string& line = settled.refused.front();
      EXPECT_NE(line.find("Not using the folder \"" + c.folder + "\""), std::string::npos)
          << name << ": " << line;
      EXPECT_NE(line.find(fault), std::string::npos) << name << ": " << line;
      // The parentheses make the match exact: "(TMP)" is not found in "(TMPDIR)".
      EXPECT_NE(line.find(std::string("(") + variable + ")"), std::string::npos) << line;
      EXPECT_EQ(result, runtime ? ownRuntime().string() : systemTemp().string()) << name;
      // Only a refused XDG_RUNTIME_DIR makes the runtime folder; a refused temporary folder must
      // not.
      EXPECT_EQ(fs::exists(ownRuntime()), runtime) << name;
    }
  }
  EXPECT_TRUE(fs::is_empty(theirs / "root's"));
}

// The run's own runtime folder is one name per user, shared by the user's runs (the single-instance
// lock is in it): what stands there is taken only when it is the user's private folder.
TEST_F(RunFoldersTest, TheRunsOwnRuntimeFolderIsTakenOnlyWhenPrivateAndOurs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
  // Serves as the XDG_RUNTIME_DIR that is sure to be refused, so that every case makes the run
  // turn to its own runtime folder.
  const fs::path theirs = folder("theirs");
  ASSERT_TRUE(GiveToOtherUser(theirs));
  const struct {
    const char* name;
    // Puts something at the runtime folder's path before the run; false when the setup itself
    // failed.
    std::function<bool(const fs::path&)> place;
    bool taken;
  } cases[] = {
      {"nothing yet", [](const fs::path&) { return true; }, true},
      {"the user's private folder",
       [](const fs::path& at) {
         fs::create_directory(at);
         fs::permissions(at, fs::perms::owner_all);
         // A file inside shows that a folder already in use by another run is taken as well, not
         // just an empty one.
         return static_cast<bool>(std::ofstream(at / "orvaneframewright.lock"));
       },
       true},
      {"the user's folder open to others",
       [](const fs::path& at) {
         fs::create_directory(at);
         fs::permissions(at, fs::perms::all);
         return true;
       },
       false},
      {"another user's private folder",
       [](const fs::path& at) {
         fs::create_directory(at);
         fs::permissions(at, fs::perms::owner_all);
         return GiveToOtherUser(at);
       },
       false},
      {"another user's link to theirs",
       [&theirs](const fs::path& at) {
         // The target is private to its owner, and the link is given away too, so neither belongs
         // to the user of the run.
         fs::create_directory_symlink(theirs, at);
         return GiveToOtherUser(at);
       },
       false},
      {"a file", [](const fs::path& at) { return static_cast<bool>(std::ofstream(at)); }, false},
  };
  for (const auto& c : cases) {
    // Removes a link without following it, so "theirs" survives the link case.
    fs::remove_all(ownRuntime());
    ASSERT_TRUE(c.place(ownRuntime())) << c.name;
    const Settled settled = settle({{"XDG_RUNTIME_DIR", theirs.string()}});
    // One line tells both the refusal and what became of the runtime folder, also when there is
    // none.
    ASSERT_EQ(settled.refused.size(), 1u) << c.name;
    if (c.taken) {
      EXPECT_EQ(settled.runtime, ownRuntime().string()) << c.name;
      EXPECT_NE(settled.refused.front().find("the run's runtime folder is \"" +
                                             ownRuntime().string() + "\""),
                std::string::npos)
          << settled.refused.front();
      EXPECT_EQ(fs::status(ownRuntime()).permissions(), fs::perms::owner_all) << c.name;
    } else {
      // The variable ends up unset instead of still naming the refused folder.
      EXPECT_FALSE(settled.runtime) << c.name;
      EXPECT_NE(settled.refused.front().find("the run has no runtime folder of its own"),
                std::string::npos)
          << settled.refused.front();
    }
  }
  // A umask that takes the owner's bits leaves the folder made usable all the same.
  fs::remove_all(ownRuntime());
  // Under this umask a folder asked for as 0700 is made as 0000 (0700 & ~0777), so the expected
  // 0700 needs the mode set after the making. The old umask is restored before the checks.
  const mode_t previous = ::umask(0777);
  const Settled settled = settle({{"XDG_RUNTIME_DIR", theirs.string()}});
  ::umask(previous);
  EXPECT_EQ(settled.runtime, ownRuntime().string());
  EXPECT_EQ(fs::status(ownRuntime()).permissions(), fs::perms::owner_all);
  // Neither the refused variable nor the link case may have led to anything being written there.
  EXPECT_TRUE(fs::is_empty(theirs));
}

// An ordinary user's own folders, and /tmp, are used as they are, without a word.
TEST_F(RunFoldersTest, AnOrdinaryUsersFoldersAreKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const fs::path tmp = folder("user/tmp");
  const fs::path runtime = folder("user/run");
  // Set outright, because create_directories made "user" only as a parent, with whatever mode the
  // umask left.
  fs::permissions(environment_.root() / "user", fs::perms::owner_all | fs::perms::group_read |
                                                    fs::perms::group_exec | fs::perms::others_read |
                                                    fs::perms::others_exec);
  for (const auto& path : {environment_.root() / "user", tmp, runtime}) {
    ASSERT_TRUE(GiveToOtherUser(path));
  }
  const struct {
    const char* name;
    std::string tmp;
    std::string runtime;
  } cases[] = {
      {"the user's own", tmp.string(), runtime.string()},
      {"/tmp", "/tmp", runtime.string()},
  };
  for (const auto& c : cases) {
    // Set directly and not through settle, since SettleRunFolders has to be called as the other
    // user.
    environment_.set("TMPDIR", c.tmp);
    environment_.set("XDG_RUNTIME_DIR", c.runtime);
    const fs::path system = systemTemp();
    EXPECT_TRUE(Orvane::Test::RunAsOtherUser([&c, &system] {
      const std::vector<std::string> refused = SettleRunFolders(system);
      // Only a bool comes back from the function, so the refused lines are printed here to explain
      // a failure.
      for (const auto& line : refused) std::cerr << "refused: " << line << "\n";
      return refused.empty() && Variable("TMPDIR") == c.tmp &&
             Variable("XDG_RUNTIME_DIR") == c.runtime && fs::is_empty(system);
    })) << c.name;
  }
}

}  // namespace
}  // namespace Orvane::Core
