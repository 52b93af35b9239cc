#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/filesystem/CacheRoot.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Core {
namespace {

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

}  // namespace
}  // namespace Orvane::Core
