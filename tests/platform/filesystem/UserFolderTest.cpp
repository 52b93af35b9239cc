#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/filesystem/UserFolder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Core {
namespace {

namespace fs = std::filesystem;

// A user other than the one running the tests ("nobody").
constexpr uid_t kOtherUser = 65534;

bool GiveToOtherUser(const fs::path& path) { return ::lchown(path.c_str(), kOtherUser, -1) == 0; }

class UserFolderTest : public ::testing::Test {
 protected:
  fs::path base() const { return environment_.root() / "base"; }
  // A folder of the user that hostile layouts point at: what is in it must stay as it is.
  fs::path elsewhere() const { return environment_.root() / "elsewhere"; }

  void SetUp() override {
    fs::create_directories(base());
    fs::create_directories(elsewhere());
    std::ofstream(elsewhere() / "settings.json") << "{}";
  }

  Orvane::Test::TempEnvironment environment_;
  Orvane::Test::LogCapture log_;
};

TEST_F(UserFolderTest, MakesMissingPartsPrivateAndOnlyWhenAsked) {
  const UserFolder folder(base(), "a/b");
  EXPECT_EQ(folder.path(), base() / "a" / "b");
  EXPECT_FALSE(folder.open(false));
  EXPECT_FALSE(fs::exists(base() / "a"));

  EXPECT_TRUE(folder.open(true));
  EXPECT_EQ(fs::status(base() / "a").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(base() / "a" / "b").permissions(), fs::perms::owner_all);
  EXPECT_TRUE(folder.open(false));
  EXPECT_TRUE((folder / "c").usable(true));
  EXPECT_TRUE(fs::is_directory(base() / "a" / "b" / "c"));
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(UserFolderTest, AcceptsABaseThatIsALinkOrIsMissingBelowTheUsersFolder) {
  fs::create_directory_symlink(elsewhere(), environment_.root() / "link");
  EXPECT_TRUE(UserFolder(environment_.root() / "link", "a").open(true));
  EXPECT_TRUE(fs::is_directory(elsewhere() / "a"));

  EXPECT_TRUE(UserFolder(base() / "x" / "y" / "", "z").open(true));
  EXPECT_TRUE(fs::is_directory(base() / "x" / "y" / "z"));
  EXPECT_EQ(fs::status(base() / "x").permissions(), fs::perms::owner_all);
}

TEST_F(UserFolderTest, AFileInTheWayIsLeftToTheCallersOwnUse) {
  std::ofstream(base() / "a") << "a file";
  EXPECT_FALSE(UserFolder(base(), "a/b").open(false));
  EXPECT_THROW(UserFolder(base(), "a/b").open(true), UserFolderRefused);
}

struct HostileCase {
  const char* name;
  // Prepares the layout under `base` (which exists) and returns the folder asked for; `elsewhere`
  // is a folder of the user. Empty when the layout cannot be made (not root).
  std::function<std::optional<UserFolder>(const fs::path& base, const fs::path& elsewhere)> layout;
  // The folder that must stay as it was: no entry made in it.
  std::function<fs::path(const fs::path& base, const fs::path& elsewhere)> untouched;
};

void PrintTo(const HostileCase& value, std::ostream* out) { *out << value.name; }

class HostileLayoutTest : public UserFolderTest,
                          public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileLayoutTest, IsRefusedWithOneWarningAndLeftAlone) {
  const auto folder = GetParam().layout(base(), elsewhere());
  if (!folder) GTEST_SKIP() << "needs to give a folder to another user";
  const fs::path untouched = GetParam().untouched(base(), elsewhere());
  const auto before = std::distance(fs::directory_iterator(untouched), fs::directory_iterator());

  EXPECT_THROW(folder->open(true), UserFolderRefused);
  EXPECT_THROW(folder->open(false), UserFolderRefused);
  EXPECT_FALSE(folder->usable(true));

  EXPECT_EQ(std::distance(fs::directory_iterator(untouched), fs::directory_iterator()), before);
  EXPECT_TRUE(fs::exists(elsewhere() / "settings.json"));
  EXPECT_EQ(log_.linesContaining("Not using the folder \"" + folder->path().string() + "\"").size(),
            1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileLayoutTest,
    ::testing::Values(
        HostileCase{"LinkInThePath",
                    [](const fs::path& base, const fs::path& elsewhere) {
                      fs::create_directory_symlink(elsewhere, base / "a");
                      return std::optional(UserFolder(base, "a/b"));
                    },
                    [](const fs::path&, const fs::path& elsewhere) { return elsewhere; }},
        HostileCase{"FolderItselfALink",
                    [](const fs::path& base, const fs::path& elsewhere) {
                      fs::create_directories(base / "a");
                      fs::create_directory_symlink(elsewhere, base / "a" / "b");
                      return std::optional(UserFolder(base, "a/b/c"));
                    },
                    [](const fs::path&, const fs::path& elsewhere) { return elsewhere; }},
        HostileCase{"PartOfAnotherUser",
                    [](const fs::path& base, const fs::path&) -> std::optional<UserFolder> {
                      fs::create_directories(base / "a");
                      if (!GiveToOtherUser(base / "a")) return std::nullopt;
                      return UserFolder(base, "a/b");
                    },
                    [](const fs::path& base, const fs::path&) { return base / "a"; }},
        HostileCase{"BaseOfAnotherUser",
                    [](const fs::path& base, const fs::path&) -> std::optional<UserFolder> {
                      if (!GiveToOtherUser(base)) return std::nullopt;
                      return UserFolder(base, "a/b");
                    },
                    [](const fs::path& base, const fs::path&) { return base; }},
        HostileCase{"MissingBaseBelowAnotherUsersFolder",
                    [](const fs::path& base, const fs::path&) -> std::optional<UserFolder> {
                      if (!GiveToOtherUser(base)) return std::nullopt;
                      return UserFolder(base / "x" / "y", "a");
                    },
                    [](const fs::path& base, const fs::path&) { return base; }},
        HostileCase{"ClimbingPart",
                    [](const fs::path& base, const fs::path&) {
                      fs::create_directories(base / "a");
                      return std::optional(UserFolder(base, "a/../../elsewhere/b"));
                    },
                    [](const fs::path&, const fs::path& elsewhere) { return elsewhere; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Orvane::Core
