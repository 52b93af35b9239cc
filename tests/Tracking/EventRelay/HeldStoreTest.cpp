#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "Tracking/EventRelay/Impl/FileLock.h"
#include "Tracking/EventRelay/Impl/IdGenerator.h"
#include "Tracking/EventRelay/Impl/JsonEventSerializer.h"
#include "Tracking/EventRelay/Impl/Storage.h"
#include "Tracking/EventRelay/Tracker.h"
#include "platform/base/ClockFactory.h"
#include "tests/Tracking/EventRelay/ProcessTools.h"
#include "tests/Tracking/EventRelay/StatisticsServer.h"
#include "tests/Tracking/EventRelay/TestDoubles.h"
#include "tests/support/ExchangeLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OtherUser.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TempEnvironment.h"

// The store's folder as a root run with the caller's environment meets it: checked once, then
// held, so that neither a swap of its path nor a base in another user's home lets the run write,
// read, send or delete anywhere else.
namespace Orvane::Tracking::Instant {
namespace {

namespace fs = std::filesystem;

// A user other than the one running the tests ("nobody").
constexpr uid_t kOtherUser = 65534;
constexpr std::int64_t kDay = 86'400;

void WriteFile(const fs::path& path, const std::string& text, std::int64_t age = 0) {
  std::ofstream(path, std::ios::binary) << text;
  const std::int64_t when = std::time(nullptr) - age;
  const timespec times[2] = {{when, 0}, {when, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Every entry below `folder` (links not followed) with its owner, mode, time and content: what a
// run must leave as it was.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    std::string facts = std::to_string(status.st_uid) + " " + std::to_string(status.st_mode) + " " +
                        std::to_string(status.st_mtim.tv_sec);
    if (S_ISREG(status.st_mode)) {
      std::ifstream input(entry.path(), std::ios::binary);
      facts += " " + std::string{std::istreambuf_iterator<char>(input), {}};
    } else if (S_ISLNK(status.st_mode)) {
      facts += " -> " + fs::read_symlink(entry.path()).string();
    }
    entries[fs::relative(entry.path(), folder).string()] = facts;
  }
  return entries;
}

// A folder as a root-only folder holds it: files a run must neither send nor remove nor change,
// among them what pop and trim would take for events, expired events and stale temporary files.
void FillVictim(const fs::path& folder) {
  const auto clock = Time::ClockFactory::CreateSystemClock();
  const JsonEventSerializer serializer(Core::Version({1}), clock);
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  WriteFile(folder / "1.json", serializer.serialize(Testing::SendableEvent("Victim", 1)));
  WriteFile(folder / "2.json", serializer.serialize(Testing::SendableEvent("Victim", 2)),
            400 * kDay);
  WriteFile(folder / "3.json.tmp", "a secret being written", 2 * kDay);
  WriteFile(folder / "settings.json", "{\"secret\":1}");
  for (const auto& entry : fs::directory_iterator(folder)) {
    fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

IApplicationTracker::Initializer Record(const std::string& url, const std::string& product) {
  IApplicationTracker::Initializer initializer;
  initializer.initializationString = "#USER_ID=u#PRODUCT_NAME=p";
  initializer.moduleName = "module";
  initializer.statisticsUrl = url;
  initializer.productVersion = "1.0";
  initializer.companyName = "Orvane";
  initializer.productName = product;
  return initializer;
}

class HeldStoreTest : public ::testing::Test {
 protected:
  ~HeldStoreTest() override { tracker->Deinitialize(); }

  Orvane::Test::TempEnvironment environment;
  Orvane::Test::LogCapture log;
  Testing::StatisticsServer statistics;
  boost::intrusive_ptr<IApplicationTracker> tracker = Tracker::GetInstance();
};

// While another process keeps exchanging the company folder above two stores with a folder whose
// stores are links to a victim folder, the tracker's pipeline (push, pop and commit, trim, its
// lock) and a store driven directly go on in the folders they hold: nothing in the victim is
// read, sent, written, made or removed.
TEST_F(HeldStoreTest, SwappingThePathAfterTheCheckChangesNothingElsewhere) {
  constexpr int kSwappedRounds = 400;
  const fs::path company = environment.cacheHome() / "Orvane";
  const fs::path decoy = environment.root() / "decoy";
  const fs::path victim = environment.root() / "victim";
  FillVictim(victim);
  for (const char* product : {"Product", "Other"}) {
    fs::create_directories(decoy / product);
    fs::create_directory_symlink(victim, decoy / product / "EventsStorage");
  }
  const auto before = Snapshot(victim);

  ASSERT_TRUE(tracker->Initialize(Record(statistics.server.url("/stat"), "Product")));
  ASSERT_TRUE(tracker->TrackEvent("Live", {{"N", "-1"}}));
  ASSERT_TRUE(statistics.waitForDistinctEvents(1));
  const auto clock = Time::ClockFactory::CreateSystemClock();
  const auto serializer = std::make_shared<JsonEventSerializer>(Core::Version({1}), clock);
  const auto store = std::make_shared<Storage>(serializer, std::make_shared<IdGenerator>(clock),
                                               clock, company / "Other" / "EventsStorage");
  FileLock lock(store->folder());

  std::set<std::string> popped;
  int pushed = 0;
  {
    Orvane::Test::ExchangeLoop swapper(company, decoy);
    while (pushed < kSwappedRounds) {
      ASSERT_TRUE(tracker->TrackEvent("Live", {{"N", std::to_string(pushed)}}));
      store->push(Testing::SendableEvent("Direct", pushed++));
      if (auto events = store->pop(10)) {
        popped.insert(events->get().begin(), events->get().end());
        EXPECT_TRUE(events->commit());
      }
      store->trim();
      EXPECT_TRUE(lock.tryLock());
    }
    ASSERT_GT(swapper.stop(), 0);
  }

  EXPECT_EQ(Snapshot(victim), before);
  EXPECT_FALSE(
      Testing::AnotherProcessCanLock(company / "Product" / "EventsStorage" / "orvane_statistics"));
  auto rest = store->pop(static_cast<std::size_t>(pushed));
  ASSERT_NE(rest, nullptr);
  popped.insert(rest->get().begin(), rest->get().end());
  EXPECT_TRUE(rest->commit());
  std::set<std::string> numbers;
  for (const auto& text : popped) {
    const auto event = nlohmann::json::parse(text);
    EXPECT_EQ(event.at("name"), "Direct") << text;
    numbers.insert(event.at("params").at("N").get<std::string>());
  }
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(pushed));

  ASSERT_TRUE(statistics.waitForDistinctEvents(static_cast<std::size_t>(pushed) + 1));
  ASSERT_TRUE(tracker->Deinitialize());
  // The victim's events carry no UNIQUE_ID: they would count by their name.
  for (const auto& [id, times] : statistics.received()) {
    EXPECT_EQ(id.find("Victim"), std::string::npos) << id;
    EXPECT_EQ(times, 1) << id;
  }
}

struct ForeignBaseCase {
  const char* name;
  // Lays out the user's home `home` (theirs, existing) and the root-only folder `victim` the run
  // must leave alone; returns XDG_CACHE_HOME. No value when the user's part cannot be made.
  std::function<std::optional<fs::path>(const fs::path& home, const fs::path& victim)> layout;
};

void PrintTo(const ForeignBaseCase& value, std::ostream* out) { *out << value.name; }

class ForeignBaseTest : public HeldStoreTest,
                        public ::testing::WithParamInterface<ForeignBaseCase> {};

// A root run that kept the caller's XDG_CACHE_HOME: the cache base lies in the caller's home.
// The store is refused with one warning and the run goes on without analytics; nothing in the
// user's home or the victim folder is written, read or removed.
TEST_P(ForeignBaseTest, RefusesTheStoreWithOneWarningAndTouchesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a home to another user";
  const fs::path users = environment.root() / "users";
  const fs::path home = users / "user";
  const fs::path victim = environment.root() / "victim";
  fs::create_directories(home);
  fs::permissions(environment.root(), static_cast<fs::perms>(0755));
  fs::permissions(users, static_cast<fs::perms>(0755));
  ASSERT_EQ(::chown(home.c_str(), kOtherUser, kOtherUser), 0);
  fs::permissions(home, static_cast<fs::perms>(0755));
  FillVictim(victim);
  const auto cacheHome = GetParam().layout(home, victim);
  if (!cacheHome) GTEST_SKIP() << "the other user cannot reach the test's folder";
  environment.set("XDG_CACHE_HOME", cacheHome->string());
  const auto homeBefore = Snapshot(home);
  const auto victimBefore = Snapshot(victim);

  ASSERT_TRUE(tracker->Initialize(Record(statistics.server.url("/stat"), "Product")));
  EXPECT_TRUE(tracker->TrackEvent("Dropped", {}));
  ASSERT_TRUE(tracker->Deinitialize());

  EXPECT_EQ(Snapshot(home), homeBefore);
  EXPECT_EQ(Snapshot(victim), victimBefore);
  const auto store = *cacheHome / "Orvane" / "Product" / "EventsStorage";
  EXPECT_EQ(log.linesContaining("Not using the folder \"" + store.string() + "\"").size(), 1u);
  EXPECT_EQ(statistics.server.requestCount("/stat"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignBaseTest,
    ::testing::Values(
        // Left by an earlier root run: root's own cache, with a store, in the user's home.
        ForeignBaseCase{"RootsCacheInTheUsersHome",
                        [](const fs::path& home, const fs::path&) -> std::optional<fs::path> {
                          const fs::path store = home / ".cache" / "Orvane" / "Product";
                          fs::create_directories(store);
                          FillVictim(store / "EventsStorage");
                          return home / ".cache";
                        }},
        // The user's own link to a folder of theirs whose store is a link to the victim.
        ForeignBaseCase{
            "UsersLinkToAStoreLinkedToTheVictim",
            [](const fs::path& home, const fs::path& victim) -> std::optional<fs::path> {
              const bool made = Orvane::Test::RunAsOtherUser([&] {
                std::error_code error;
                fs::create_directories(home / "mine" / "Orvane" / "Product", error);
                fs::create_directory_symlink(
                    victim, home / "mine" / "Orvane" / "Product" / "EventsStorage", error);
                fs::create_directory_symlink(home / "mine", home / ".cache", error);
                return !error;
              });
              if (!made) return std::nullopt;
              return home / ".cache";
            }}),
    [](const auto& info) { return std::string(info.param.name); });

struct UserLayoutCase {
  const char* name;
  // Arranges the home and the environment, `tmp` being a private folder in /tmp; returns the
  // cache folder the store must be in. No value when this user cannot make the layout.
  std::function<std::optional<fs::path>(Orvane::Test::TempEnvironment& environment,
                                        const fs::path& tmp)>
      layout;
};

void PrintTo(const UserLayoutCase& value, std::ostream* out) { *out << value.name; }

class UserLayoutTest : public HeldStoreTest, public ::testing::WithParamInterface<UserLayoutCase> {
 protected:
  // A private folder of the user right in /tmp, as XDG folders of some setups are (TMPDIR points
  // into the test's own environment).
  const Orvane::Test::ScratchFolder tmp_{"orvane-xdg", "/tmp"};
};

// XDG_CACHE_HOME stays "~/.cache", so that the home is checked as a folder above the base.
fs::path WithHomeMode(Orvane::Test::TempEnvironment& environment, fs::perms mode) {
  fs::permissions(environment.home(), mode);
  return environment.cacheHome();
}

// The layouts ordinary users have keep their analytics: stored in the folder their environment
// names and sent, with no warning.
TEST_P(UserLayoutTest, StoresAndSendsWithoutAWarning) {
  const auto cache = GetParam().layout(environment, tmp_.path());
  if (!cache) GTEST_SKIP() << "needs root's private group";
  const fs::path store = *cache / "Orvane" / "Product" / "EventsStorage";

  ASSERT_TRUE(tracker->Initialize(Record(statistics.server.url("/stat"), "Product")));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tracker->TrackEvent("Kept", {{"N", std::to_string(i)}}));
  ASSERT_TRUE(statistics.waitForDistinctEvents(3));
  EXPECT_TRUE(fs::exists(store / "orvane_statistics"));
  EXPECT_FALSE(Testing::AnotherProcessCanLock(store / "orvane_statistics"));
  ASSERT_TRUE(tracker->Deinitialize());

  EXPECT_EQ(statistics.received().size(), 3u);
  for (const auto& line : log.lines()) EXPECT_NE(line.rfind("W ", 0), 0u) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, UserLayoutTest,
    ::testing::Values(
        UserLayoutCase{"Home0700",
                       [](auto& environment, const fs::path&) -> std::optional<fs::path> {
                         return WithHomeMode(environment, fs::perms::owner_all);
                       }},
        UserLayoutCase{"Home0750",
                       [](auto& environment, const fs::path&) -> std::optional<fs::path> {
                         return WithHomeMode(environment, static_cast<fs::perms>(0750));
                       }},
        UserLayoutCase{"Home0755",
                       [](auto& environment, const fs::path&) -> std::optional<fs::path> {
                         return WithHomeMode(environment, static_cast<fs::perms>(0755));
                       }},
        // Root's own group has no other member on a stock system: root's private group.
        UserLayoutCase{"Home0775OfTheOwnersPrivateGroup",
                       [](auto& environment, const fs::path&) -> std::optional<fs::path> {
                         if (::geteuid() != 0 || ::chown(environment.home().c_str(), 0, 0) != 0) {
                           return std::nullopt;
                         }
                         return WithHomeMode(environment, static_cast<fs::perms>(0775));
                       }},
        UserLayoutCase{"CacheIsTheUsersLinkToAFolderOfTheirs",
                       [](auto& environment, const fs::path&) -> std::optional<fs::path> {
                         const fs::path disk = environment.root() / "disk" / "cache";
                         fs::create_directories(disk);
                         fs::remove(environment.cacheHome());
                         fs::create_directory_symlink(disk, environment.cacheHome());
                         environment.set("XDG_CACHE_HOME", std::nullopt);
                         return disk;
                       }},
        UserLayoutCase{"XdgCacheHomeUnderTmp",
                       [](auto& environment, const fs::path& tmp) -> std::optional<fs::path> {
                         environment.set("XDG_CACHE_HOME", (tmp / "cache").string());
                         return tmp / "cache";
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Orvane::Tracking::Instant
