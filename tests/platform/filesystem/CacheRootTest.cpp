/*
 * Checks where the cache root is taken from, and that a cache below a home others may write is
 * refused. The first suite sets XDG_CACHE_HOME and HOME for each case and compares the resulting
 * path. The second loosens the home's group and mode, then asks twice for a folder below the cache
 * and looks for what was made and logged. The variables are set through a TempEnvironment made at
 * the start of each test.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/filesystem/CacheRoot.h"
#include "tests/platform/filesystem/HoldOrNull.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Core {
namespace {

// Asks the account database by user id instead of reading HOME, so the answer does not depend on
// what a case sets. A user without an entry gives an empty string.
std::string AccountHome() {
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr ? entry->pw_dir : "";
}

struct CacheRootCase {
  const char* name;
  std::optional<std::string> xdgCacheHome;
  std::optional<std::string> home;
  std::string expected;  // "<account>" stands for the account's home folder
};

void PrintTo(const CacheRootCase& value, std::ostream* out) { *out << value.name; }

class CacheRootTest : public ::testing::TestWithParam<CacheRootCase> {};

TEST_P(CacheRootTest, FollowsTheEnvironment) {
  Orvane::Test::TempEnvironment environment;
  environment.set("XDG_CACHE_HOME", GetParam().xdgCacheHome);
  environment.set("HOME", GetParam().home);
  std::string expected = GetParam().expected;
  // Searching at position 0 only makes rfind a prefix test, and 9 is the length of "<account>":
  // with /root as the account's home, "<account>/.cache" becomes "/root/.cache".
  if (expected.rfind("<account>", 0) == 0) expected.replace(0, 9, AccountHome());
  EXPECT_EQ(GetSystemCacheRoot().string(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CacheRootTest,
    ::testing::Values(CacheRootCase{"XdgAbsolute", "/x/cache", "/h", "/x/cache"},
                      CacheRootCase{"XdgRelativeIgnored", "rel/cache", "/h", "/h/.cache"},
                      CacheRootCase{"XdgUnset", std::nullopt, "/h", "/h/.cache"},
                      CacheRootCase{"HomeRelativeIgnored", std::nullopt, "h", "<account>/.cache"},
                      CacheRootCase{"NothingSet", std::nullopt, std::nullopt, "<account>/.cache"}),
    [](const auto& info) { return std::string(info.param.name); });

// A home that others may write, so that they may put a folder or link of theirs in place of
// "~/.cache": with XDG_CACHE_HOME unset, "~/.cache" is the base and the home a folder above it.
struct HostileHome {
  const char* name;
  std::filesystem::perms mode;
  // The home's group; no value for the user's own.
  std::optional<gid_t> group;
};

void PrintTo(const HostileHome& value, std::ostream* out) { *out << value.name; }

class HostileHomeTest : public ::testing::TestWithParam<HostileHome> {};

TEST_P(HostileHomeTest, KeepsNothingInTheCacheWithOneWarning) {
  Orvane::Test::TempEnvironment environment;
  Orvane::Test::LogCapture log;
  environment.set("XDG_CACHE_HOME", std::nullopt);
  const gid_t group = GetParam().group.value_or(::getegid());
  // Giving the home to a group the user is not in needs privileges; without them the layout cannot
  // be made, so the test stops before it asks for the folder.
  if (::chown(environment.home().c_str(), ::geteuid(), group) != 0) GTEST_SKIP() << "needs root";
  std::filesystem::permissions(environment.home(), GetParam().mode);
  const UserFolder folder = GetSystemCacheFolder() / "Orvane";

  EXPECT_THROW(folder.hold(true), UserFolderRefused);
  // Refused a second time, the same folder must add no warning: the count below stays at 1.
  EXPECT_EQ(Orvane::Test::HoldOrNull(folder), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(environment.cacheHome()));
  EXPECT_EQ(log.linesContaining("Not using the folder \"" + folder.path().string() + "\"").size(),
            1u);
}

// "nogroup" is nobody's private group.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileHomeTest,
    ::testing::Values(HostileHome{"OthersMayWrite", static_cast<std::filesystem::perms>(0777), {}},
                      HostileHome{"AGroupOfOthersMayWrite",
                                  static_cast<std::filesystem::perms>(0775), 65534}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Orvane::Core
