#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/filesystem/UserFolder.h"
#include "tests/platform/filesystem/HoldOrNull.h"
#include "tests/support/CleanerStrike.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OtherUser.h"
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

// Whether a file made through the held folder landed at `where`.
bool MadeThrough(const HeldFolder& held, const fs::path& where) {
  const int fd = ::openat(held.fd(), "probe", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return fs::exists(where / "probe");
}

TEST_F(UserFolderTest, MakesMissingPartsPrivateAndOnlyWhenAsked) {
  const UserFolder folder(base(), "a/b");
  EXPECT_EQ(folder.path(), base() / "a" / "b");
  EXPECT_EQ(folder.hold(false), nullptr);
  EXPECT_FALSE(fs::exists(base() / "a"));

  const auto held = folder.hold(true);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->path(), folder.path());
  EXPECT_EQ(fs::status(base() / "a").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(base() / "a" / "b").permissions(), fs::perms::owner_all);
  EXPECT_NE(folder.hold(false), nullptr);
  EXPECT_NE(Orvane::Test::HoldOrNull(folder / "c"), nullptr);
  EXPECT_TRUE(fs::is_directory(base() / "a" / "b" / "c"));
  EXPECT_TRUE(log_.lines().empty());
}

// The user's own links (dot folders kept elsewhere, caches on another disk) are followed once and
// the folder they lead to is held.
TEST_F(UserFolderTest, TheUsersOwnLinksLeadToTheFolderHeld) {
  fs::create_directory_symlink(elsewhere(), environment_.root() / "link");
  const auto viaBase = UserFolder(environment_.root() / "link", "a").hold(true);
  ASSERT_NE(viaBase, nullptr);
  EXPECT_TRUE(fs::is_directory(elsewhere() / "a"));
  EXPECT_TRUE(MadeThrough(*viaBase, elsewhere() / "a"));

  fs::create_directories(elsewhere() / "deep");
  fs::create_directory_symlink("../elsewhere/deep", base() / "relative");
  const auto viaBelow = UserFolder(base(), "relative/b").hold(true);
  ASSERT_NE(viaBelow, nullptr);
  EXPECT_TRUE(MadeThrough(*viaBelow, elsewhere() / "deep" / "b"));

  fs::create_directory_symlink(environment_.root() / "link", base() / "chain");
  EXPECT_NE(UserFolder(base(), "chain/a").hold(false), nullptr);
  EXPECT_TRUE(log_.lines().empty());
}

// However a link of the user spells its target (with a trailing "/" or "/."), the folder it leads
// to is judged as the user's own place, which a group may write, and never by the stricter rule of
// the folders above it.
TEST_F(UserFolderTest, ALinksTargetIsTheUsersOwnPlaceHoweverSpelled) {
  const fs::path shared = environment_.root() / "shared";
  fs::create_directories(shared);
  // A group other than the user's private one.
  constexpr gid_t kUsersGroup = 100;
  if (::chown(shared.c_str(), ::geteuid(), kUsersGroup) != 0) GTEST_SKIP() << "needs root";
  fs::permissions(shared, static_cast<fs::perms>(0775));
  int links = 0;
  for (const std::string target : {"shared", "shared/", "shared/.", "shared//"}) {
    const fs::path link = base() / ("link" + std::to_string(++links));
    fs::create_directory_symlink(environment_.root() / target, link);
    EXPECT_NE(Orvane::Test::HoldOrNull(UserFolder(link, "store")), nullptr) << target;
    EXPECT_NE(Orvane::Test::HoldOrNull(UserFolder(base(), link.filename() / "below")), nullptr)
        << target;
  }
  EXPECT_TRUE(log_.lines().empty()) << log_.lines().front();
}

TEST_F(UserFolderTest, AcceptsAMissingBaseBelowTheUsersFolder) {
  EXPECT_NE(UserFolder(base() / "x" / "y" / "", "z").hold(true), nullptr);
  EXPECT_TRUE(fs::is_directory(base() / "x" / "y" / "z"));
  EXPECT_EQ(fs::status(base() / "x").permissions(), fs::perms::owner_all);
}

TEST_F(UserFolderTest, AFileInTheWayIsLeftToTheCallersOwnUse) {
  std::ofstream(base() / "a") << "a file";
  EXPECT_EQ(UserFolder(base(), "a/b").hold(false), nullptr);
  EXPECT_THROW(UserFolder(base(), "a/b").hold(true), UserFolderRefused);
}

using Orvane::Test::CleanerStrike;

class CleanerRaceTest : public UserFolderTest,
                        public ::testing::WithParamInterface<CleanerStrike::When> {};

// A cache cleaner removing the folders while the walk makes them, before the last is made (it
// cannot be made) or right after (it cannot be opened): the walk goes again, without a warning.
TEST_P(CleanerRaceTest, IsNoRefusal) {
  const UserFolder folder(base(), "Orvane/Product/EventsStorage");
  CleanerStrike strike("EventsStorage", base() / "Orvane", GetParam());
  const auto held = folder.hold(true);
  EXPECT_EQ(strike.struck(), 1);
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(held->isGone());
  EXPECT_TRUE(MadeThrough(*held, folder.path()));
  EXPECT_TRUE(log_.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Moments, CleanerRaceTest,
                         ::testing::Values(CleanerStrike::When::BeforeMaking,
                                           CleanerStrike::When::AfterMaking),
                         [](const auto& info) {
                           return std::string(info.param == CleanerStrike::When::BeforeMaking
                                                  ? "BeforeMaking"
                                                  : "AfterMaking");
                         });

// A cleaner striking every walk is no passing race: the walk gives up after a few tries, as one
// warning however often it is asked.
TEST_F(UserFolderTest, ACleanerStrikingEveryWalkIsOneRefusal) {
  const UserFolder folder(base(), "a/b");
  CleanerStrike strike("b", base() / "a", CleanerStrike::When::BeforeMaking, 1000);
  EXPECT_THROW(folder.hold(true), UserFolderRefused);
  EXPECT_THROW(folder.hold(true), UserFolderRefused);
  EXPECT_GT(strike.struck(), 2);
  EXPECT_LT(strike.struck(), 1000);
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_TRUE(log_.contains("\" cannot be made: No such file or directory"));
}

// Each lasting cause of a refusal is told once: a passing race tells nothing, a file in the
// folder's place one warning, the folder given to another user one more, the file again none.
TEST_F(UserFolderTest, EachCauseOfARefusalIsOneWarning) {
  const UserFolder folder(base(), "a/b");
  {
    CleanerStrike strike("b", base() / "a", CleanerStrike::When::BeforeMaking);
    ASSERT_NE(folder.hold(true), nullptr);
  }
  EXPECT_TRUE(log_.lines().empty());

  const auto putFile = [&] {
    fs::remove_all(folder.path());
    std::ofstream(folder.path()) << "a file";
  };
  putFile();
  EXPECT_THROW(folder.hold(true), UserFolderRefused);
  EXPECT_THROW(folder.hold(true), UserFolderRefused);
  EXPECT_EQ(log_.lines().size(), 1u);
  EXPECT_EQ(log_.linesContaining("b\" is no folder").size(), 1u);

  fs::remove(folder.path());
  fs::create_directory(folder.path());
  if (!GiveToOtherUser(folder.path())) GTEST_SKIP() << "needs to give a folder to another user";
  EXPECT_THROW(folder.hold(true), UserFolderRefused);
  EXPECT_EQ(log_.linesContaining("b\" belongs to another user").size(), 1u);
  putFile();
  EXPECT_THROW(folder.hold(true), UserFolderRefused);
  EXPECT_EQ(log_.lines().size(), 2u);
}

// Once held, moving the folder aside and putting a link in its place redirects nothing.
TEST_F(UserFolderTest, ASwapAfterTheCheckChangesNothing) {
  const auto held = UserFolder(base(), "store").hold(true);
  ASSERT_NE(held, nullptr);
  fs::rename(base(), environment_.root() / "aside");
  fs::create_directory_symlink(elsewhere(), base());
  EXPECT_TRUE(MadeThrough(*held, environment_.root() / "aside" / "store"));
  EXPECT_FALSE(fs::exists(elsewhere() / "probe"));
}

// Layouts ordinary users have: the parents of a base may be root's, sticky, or group-writable by
// the owner's own private group.
struct AcceptedParent {
  const char* name;
  fs::perms mode;
  gid_t group;
};

void PrintTo(const AcceptedParent& value, std::ostream* out) { *out << value.name; }

class AcceptedParentTest : public UserFolderTest,
                           public ::testing::WithParamInterface<AcceptedParent> {};

TEST_P(AcceptedParentTest, HoldsTheFolderWithoutAWarning) {
  const fs::path parent = environment_.root() / "parent";
  fs::create_directories(parent / "home");
  if (::chown(parent.c_str(), ::geteuid(), GetParam().group) != 0) GTEST_SKIP() << "chown";
  fs::permissions(parent, GetParam().mode);
  if (GetParam().group != ::getegid() && ::geteuid() != 0) GTEST_SKIP() << "needs root";
  EXPECT_NE(UserFolder(parent / "home", ".cache/Orvane").hold(true), nullptr);
  EXPECT_TRUE(log_.lines().empty());
}

// Root's own group has no other member on a stock system: root's private group.
INSTANTIATE_TEST_SUITE_P(
    Layouts, AcceptedParentTest,
    ::testing::Values(AcceptedParent{"Private", fs::perms::owner_all, 0},
                      AcceptedParent{"ReadableByAll", static_cast<fs::perms>(0755), 0},
                      AcceptedParent{"Sticky", static_cast<fs::perms>(01777), 0},
                      AcceptedParent{"OwnPrivateGroupWrites", static_cast<fs::perms>(0775), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether the folder is held, asked in a child that first sees the system's accounts and then
// `accounts` in their place.
enum class WithOtherAccounts {
  CannotShow = 0,
  HeldBeforeRefusedAfter = 1,
  HeldAfter = 2,
  RefusedBefore = 3,
  Crashed = 4
};

void PrintTo(WithOtherAccounts value, std::ostream* out) {
  static const char* const kNames[] = {"CannotShow", "HeldBeforeRefusedAfter", "HeldAfter",
                                       "RefusedBefore", "Crashed"};
  *out << kNames[static_cast<int>(value)];
}

[[noreturn]] void ExitWith(WithOtherAccounts outcome) { ::_exit(static_cast<int>(outcome)); }

WithOtherAccounts HoldSeeing(const fs::path& accounts, const UserFolder& folder) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (Orvane::Test::HoldOrNull(folder) == nullptr) ExitWith(WithOtherAccounts::RefusedBefore);
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(accounts.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0) {
      ExitWith(WithOtherAccounts::CannotShow);
    }
    ExitWith(Orvane::Test::HoldOrNull(folder) == nullptr ? WithOtherAccounts::HeldBeforeRefusedAfter
                                                         : WithOtherAccounts::HeldAfter);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<WithOtherAccounts>(
      WIFEXITED(status) ? WEXITSTATUS(status) : static_cast<int>(WithOtherAccounts::Crashed));
}

// An account whose primary group is the owner's group belongs to it though the group lists no
// member: a folder that group may write is not the owner's alone.
TEST_F(UserFolderTest, AGroupThatIsAnotherAccountsPrimaryGroupIsNotPrivate) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to show the system another account";
  const fs::path parent = environment_.root() / "parent";
  fs::create_directories(parent / "home");
  if (::chown(parent.c_str(), ::geteuid(), ::getegid()) != 0) GTEST_SKIP() << "chown";
  fs::permissions(parent, static_cast<fs::perms>(0775));
  const fs::path accounts = environment_.root() / "passwd";
  fs::copy_file("/etc/passwd", accounts);
  std::ofstream(accounts, std::ios::app)
      << "sharer:x:" << kOtherUser << ":" << ::getegid() << "::/nonexistent:/usr/sbin/nologin\n";

  const auto outcome = HoldSeeing(accounts, UserFolder(parent / "home", ".cache/Orvane"));
  if (outcome == WithOtherAccounts::CannotShow) GTEST_SKIP() << "cannot mount in a namespace";
  EXPECT_EQ(outcome, WithOtherAccounts::HeldBeforeRefusedAfter);
}

// A ".." in a link's target is checked where it stands: on the way to the link's place by the
// parents' rule, which lets a sticky folder such as /tmp be shared, and as the link's place itself
// by the owner's rule. So a "~/.cache" that climbs out of a folder of the user's in /tmp back into
// /tmp is refused, though "/tmp/Orvane" is the user's. Seen by another user, as root may use any
// folder of its own.
TEST_F(UserFolderTest, AClimbingLinkIsCheckedWhereEachStepStands) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const fs::path shared = environment_.root() / "shared";
  const fs::path home = environment_.root() / "users" / "user";
  fs::create_directories(shared / "mine" / "Orvane");
  fs::create_directories(shared / "Orvane");
  fs::create_directories(home);
  fs::permissions(environment_.root(), static_cast<fs::perms>(0711));
  fs::permissions(shared, static_cast<fs::perms>(01777));
  for (const auto& path : {shared / "mine", shared / "mine" / "Orvane", shared / "Orvane", home}) {
    ASSERT_TRUE(GiveToOtherUser(path));
  }
  const struct {
    const char* target;
    bool held;
  } cases[] = {
      {"../../shared/mine", true},
      {"../../shared/mine/../Orvane", true},
      {"../../shared/mine/..", false},
      {"../../shared", false},
  };
  int links = 0;
  for (const auto& c : cases) {
    const fs::path cache = home / (".cache" + std::to_string(++links));
    fs::create_directory_symlink(c.target, cache);
    ASSERT_TRUE(GiveToOtherUser(cache));
    EXPECT_EQ(Orvane::Test::RunAsOtherUser([&cache] {
                return Orvane::Test::HoldOrNull(UserFolder(cache, "Orvane")) != nullptr;
              }),
              c.held)
        << c.target;
  }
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

  EXPECT_THROW(folder->hold(true), UserFolderRefused);
  EXPECT_THROW(folder->hold(false), UserFolderRefused);
  EXPECT_EQ(Orvane::Test::HoldOrNull(*folder), nullptr);

  EXPECT_EQ(std::distance(fs::directory_iterator(untouched), fs::directory_iterator()), before);
  EXPECT_TRUE(fs::exists(elsewhere() / "settings.json"));
  EXPECT_EQ(log_.linesContaining("Not using the folder \"" + folder->path().string() + "\"").size(),
            1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileLayoutTest,
    ::testing::Values(
        HostileCase{
            "LinkOfAnotherUserInThePath",
            [](const fs::path& base, const fs::path& elsewhere) -> std::optional<UserFolder> {
              fs::create_directory_symlink(elsewhere, base / "a");
              if (!GiveToOtherUser(base / "a")) return std::nullopt;
              return UserFolder(base, "a/b");
            },
            [](const fs::path&, const fs::path& elsewhere) { return elsewhere; }},
        HostileCase{
            "FolderItselfALinkOfAnotherUser",
            [](const fs::path& base, const fs::path& elsewhere) -> std::optional<UserFolder> {
              fs::create_directories(base / "a");
              fs::create_directory_symlink(elsewhere, base / "a" / "b");
              if (!GiveToOtherUser(base / "a" / "b")) return std::nullopt;
              return UserFolder(base, "a/b/c");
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
        HostileCase{"OwnLinkToAFolderOfAnotherUser",
                    [](const fs::path& base, const fs::path&) -> std::optional<UserFolder> {
                      fs::create_directories(base / "theirs");
                      if (!GiveToOtherUser(base / "theirs")) return std::nullopt;
                      fs::create_directory_symlink(base / "theirs", base / "a");
                      return UserFolder(base, "a/b");
                    },
                    [](const fs::path& base, const fs::path&) { return base / "theirs"; }},
        // Root with the caller's XDG_CACHE_HOME: root's own folder inside the caller's home.
        HostileCase{"BaseInsideAFolderOfAnotherUser",
                    [](const fs::path& base, const fs::path&) -> std::optional<UserFolder> {
                      fs::create_directories(base / "cache");
                      if (!GiveToOtherUser(base)) return std::nullopt;
                      return UserFolder(base / "cache", "Orvane");
                    },
                    [](const fs::path& base, const fs::path&) { return base / "cache"; }},
        HostileCase{"BaseInsideAFolderOthersMayWrite",
                    [](const fs::path& base, const fs::path&) {
                      fs::create_directories(base / "cache");
                      fs::permissions(base, static_cast<fs::perms>(0777));
                      return std::optional(UserFolder(base / "cache", "Orvane"));
                    },
                    [](const fs::path& base, const fs::path&) { return base / "cache"; }},
        HostileCase{"BaseInsideAFolderItsGroupMayWrite",
                    [](const fs::path& base, const fs::path&) -> std::optional<UserFolder> {
                      fs::create_directories(base / "cache");
                      // "nogroup" is nobody's private group.
                      if (::chown(base.c_str(), -1, kOtherUser) != 0) return std::nullopt;
                      fs::permissions(base, static_cast<fs::perms>(0775));
                      return UserFolder(base / "cache", "Orvane");
                    },
                    [](const fs::path& base, const fs::path&) { return base / "cache"; }},
        // Written out, "../b" is "<base>/b": a path that leads through the base by the parents'
        // rule. Climbing back into the base by ".." is held to that rule too.
        HostileCase{"LinkClimbingBackIntoAFolderOthersMayWrite",
                    [](const fs::path& base, const fs::path&) {
                      fs::create_directories(base / "a");
                      fs::create_directory_symlink("../b", base / "a" / "link");
                      fs::permissions(base, static_cast<fs::perms>(0777));
                      return std::optional(UserFolder(base, "a/link/c"));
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
