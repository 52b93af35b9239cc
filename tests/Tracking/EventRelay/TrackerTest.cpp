/*
 * Exercises the event tracker through its public calls and checks the results in the recorded
 * events, the captured log, the file system and the thread count. Records come in two kinds:
 * withScheduler gives the tracker an in-memory scheduler whose events the test reads back, while
 * complete names a URL, company and product so that the whole pipeline is resolved. The tracker is
 * one instance for the whole process, so the fixture takes its pipeline down after each test, and
 * several tests rely on starting without one. Parameterised suites reuse that fixture and add a
 * case struct, each with a name that becomes the test's suffix.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "Tracking/EventRelay/Impl/Pipeline.h"
#include "Tracking/EventRelay/Tracker.h"
#include "tests/Tracking/EventRelay/TestDoubles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Tracking::Instant {
namespace {

using Params = std::map<std::string, std::string>;
using Testing::RecordingScheduler;
namespace fs = std::filesystem;

// These values come from the tracker for each event, such as a fresh id and the current time, so a
// test that compares parameters with fixed values has to leave them out.
const std::set<std::string> kPerEventKeys = {"UNIQUE_ID", "PREVIOUS_EVENT_NAME",
                                             "PREVIOUS_EVENT_UNIQUE_ID", "DATE_TIME"};

// Works on its own copy, so the recorded event keeps its keys. Erasing a key that is absent does
// nothing.
Params WithoutPerEventKeys(Params params) {
  for (const auto& key : kPerEventKeys) params.erase(key);
  return params;
}

// Linux shows one entry per thread of the process in this folder, the calling thread included.
// Only the difference between two counts says something, since the test framework or a library may
// have threads of its own.
std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
  return count;
}

class TrackerTest : public ::testing::Test {
 protected:
  // The destructor body runs before the members are destroyed, so the log capture and the
  // scheduler still exist while the pipeline is taken down. A test may already have called
  // Deinitialize; a repeated call is harmless.
  ~TrackerTest() override { tracker->Deinitialize(); }

  // The common parameters then depend on the string and the module name alone. Each record shares
  // the fixture's one scheduler, so events from successive pipelines pile up in the same list.
  IApplicationTracker::Initializer withScheduler(const std::string& initializationString) {
    IApplicationTracker::Initializer initializer;
    initializer.initializationString = initializationString;
    initializer.moduleName = "module";
    initializer.scheduler = scheduler;
    return initializer;
  }

  // A record that builds the whole pipeline.
  IApplicationTracker::Initializer complete() {
    IApplicationTracker::Initializer initializer;
    initializer.initializationString = "#USER_ID=u";
    initializer.moduleName = "module";
    // Never contacted: these records are refused or sending is not what the test looks at.
    initializer.statisticsUrl = "http://127.0.0.1:9/stat";
    initializer.productVersion = "1.2.3.4";
    // Company and product become folders below the cache home: these values lead to
    // Orvane/Product/EventsStorage, the path that ForeignStoreTest prepares in advance.
    initializer.companyName = "Orvane";
    initializer.productName = "Product";
    initializer.additionalHeader = std::make_pair("User-Agent", "agent");
    return initializer;
  }

  // Declared first and therefore destroyed last, after the tracker pointer and the scheduler are
  // released.
  Orvane::Test::LogCapture log;
  boost::intrusive_ptr<IApplicationTracker> tracker = Tracker::GetInstance();
  std::shared_ptr<RecordingScheduler> scheduler = std::make_shared<RecordingScheduler>();
};

// One initialization string and its outcome. `expected` is a subset: parameters it does not list
// are not checked, and it is not looked at when `error` is set.
struct InitializationCase {
  const char* name;
  std::string text;
  Params expected;    // the parameters that must have these values
  std::string error;  // when not empty: Initialize fails with this text
};

// GoogleTest finds this overload by argument type and uses it to print the parameter. Without it
// the struct would be shown as raw bytes.
void PrintTo(const InitializationCase& value, std::ostream* out) { *out << value.name; }

class InitializationStringTest : public TrackerTest,
                                 public ::testing::WithParamInterface<InitializationCase> {};

TEST_P(InitializationStringTest, GivesTheCommonParameters) {
  const auto& param = GetParam();
  const bool initialized = tracker->Initialize(withScheduler(param.text));
  if (!param.error.empty()) {
    EXPECT_FALSE(initialized);
    // This holds because no pipeline existed before the call; a failed Initialize would leave an
    // earlier one in place.
    EXPECT_FALSE(tracker->IsInitialized());
    EXPECT_TRUE(log.contains("Failed to initialize tracker. Error: " + param.error));
    return;
  }
  // A fatal check, since without a pipeline no event would be recorded and the at(0) below would
  // throw.
  ASSERT_TRUE(initialized);
  ASSERT_TRUE(tracker->TrackEvent("E", {}));
  const Params params = WithoutPerEventKeys(scheduler->events().at(0).params);
  for (const auto& [key, value] : param.expected) EXPECT_EQ(params.at(key), value) << key;
}

// The HUID expected for the user id "a": the SHA-1 digest as lower-case hexadecimal.
const std::string kSha1OfA = "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8";

// The string is cut at each '#', and each non-empty piece must hold exactly one '='. So "#KEY="
// gives an empty value, while "#USER_ID" and "#USER_ID=a=b" are refused. With
// "#USER_ID=a#USER_ID=b" the later value wins and HUID is the digest of "b", so it is derived
// after the whole string is read. A HUID or MODULE_NAME in the string does not survive. The case
// names must be unique and alphanumeric, as GoogleTest builds test names from them.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitializationStringTest,
    ::testing::Values(
        InitializationCase{"EmptyPiecesSkipped", "##USER_ID=a##", {{"USER_ID", "a"}}, ""},
        InitializationCase{"LastValueWins",
                           "#USER_ID=a#USER_ID=b",
                           {{"USER_ID", "b"}, {"HUID", "e9d71f5ee7c92d6dc9e92ffdad17b8bd49418f98"}},
                           ""},
        InitializationCase{"HuidAlwaysDerived", "#HUID=x#USER_ID=a", {{"HUID", kSha1OfA}}, ""},
        InitializationCase{
            "ModuleNameFromRecord", "#MODULE_NAME=x#USER_ID=a", {{"MODULE_NAME", "module"}}, ""},
        InitializationCase{"BuildNameFromProductName",
                           "#PRODUCT_NAME=P#USER_ID=a",
                           {{"BUILD_NAME", "P"}, {"PRODUCT_NAME", "P"}},
                           ""},
        InitializationCase{"BuildNameKept",
                           "#PRODUCT_NAME=P#BUILD_NAME=B#USER_ID=a#PRODUCT_PACKAGE=K",
                           {{"BUILD_NAME", "B"}, {"PRODUCT_PACKAGE", "K"}},
                           ""},
        InitializationCase{"SecondUserId",
                           "#USER_ID=a#USER_ID_V2=b",
                           {{"HUID_V2", "e9d71f5ee7c92d6dc9e92ffdad17b8bd49418f98"}},
                           ""},
        InitializationCase{"EmptyValue", "#KEY=#USER_ID=a", {{"KEY", ""}}, ""},
        InitializationCase{"EmptyString", "", {}, "USER_ID parameter is required"},
        InitializationCase{"NoUserId", "#PRODUCT_NAME=x", {}, "USER_ID parameter is required"},
        InitializationCase{"KeyWithoutValue",
                           "#USER_ID",
                           {},
                           "Initialization string must contain Key-value parameters"},
        InitializationCase{"TwoEqualSigns",
                           "#USER_ID=a=b",
                           {},
                           "Initialization string must contain Key-value parameters"}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares the whole map, so one parameter more or less fails the test. Besides USER_ID, HUID and
// MODULE_NAME, five defaults are filled in: four are empty and PRODUCT_PACKAGE is "DEFAULT". A new
// common parameter has to be added here too.
TEST_F(TrackerTest, MinimalStringGivesExactlyEightParameters) {
  ASSERT_TRUE(tracker->Initialize(withScheduler("#USER_ID=abc")));
  ASSERT_TRUE(tracker->TrackEvent("E", {}));
  EXPECT_EQ(WithoutPerEventKeys(scheduler->events().at(0).params),
            (Params{{"BUILD_NAME", ""},
                    {"HUID", "a9993e364706816aba3e25717850c26c9cd0d89d"},
                    {"MODULE_NAME", "module"},
                    {"PRODUCT_KEY", ""},
                    {"PRODUCT_NAME", ""},
                    {"PRODUCT_PACKAGE", "DEFAULT"},
                    {"PRODUCT_VENDOR", ""},
                    {"USER_ID", "abc"}}));
}

TEST_F(TrackerTest, EnrichesEveryEventAndChainsItToThePreviousOne) {
  ASSERT_TRUE(tracker->Initialize(withScheduler("#USER_ID=u#PRODUCT_NAME=p")));
  // The event's own USER_ID and PRODUCT_NAME must win over the common ones, while the last three
  // are per-event keys that the tracker must overwrite even when the caller supplies them.
  ASSERT_TRUE(tracker->TrackEvent("First", {{"USER_ID", "mine"},
                                            {"PRODUCT_NAME", "own"},
                                            {"UNIQUE_ID", "given"},
                                            {"DATE_TIME", "given"},
                                            {"PREVIOUS_EVENT_NAME", "given"}}));
  // An exception event carries its key and value as an ordinary parameter and takes its place in
  // the same chain as other events.
  ASSERT_TRUE(tracker->TrackException("Second", "key", "value"));
  const auto events = scheduler->events();
  ASSERT_EQ(events.size(), 2u);
  const auto& first = events[0].params;
  const auto& second = events[1].params;

  EXPECT_EQ(events[0].name, "First");
  EXPECT_EQ(first.at("USER_ID"), "mine");
  EXPECT_EQ(first.at("PRODUCT_NAME"), "own");
  EXPECT_EQ(second.at("USER_ID"), "u");
  EXPECT_EQ(second.at("key"), "value");
  // The shape of a random (version 4) UUID: the third group starts with 4 and the fourth with 8,
  // 9, a or b. The caller's "given" cannot match.
  const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  const std::regex dateTime(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$)");
  for (const auto* params : {&first, &second}) {
    EXPECT_TRUE(std::regex_match(params->at("UNIQUE_ID"), uuid)) << params->at("UNIQUE_ID");
    EXPECT_TRUE(std::regex_match(params->at("DATE_TIME"), dateTime)) << params->at("DATE_TIME");
  }
  EXPECT_NE(first.at("UNIQUE_ID"), second.at("UNIQUE_ID"));
  EXPECT_EQ(first.at("PREVIOUS_EVENT_NAME"), "");
  EXPECT_EQ(first.at("PREVIOUS_EVENT_UNIQUE_ID"), "");
  EXPECT_EQ(second.at("PREVIOUS_EVENT_NAME"), "First");
  EXPECT_EQ(second.at("PREVIOUS_EVENT_UNIQUE_ID"), first.at("UNIQUE_ID"));

  // A new pipeline starts a new chain.
  ASSERT_TRUE(tracker->Initialize(withScheduler("#USER_ID=u")));
  ASSERT_TRUE(tracker->TrackEvent("Third", {}));
  // Index 2, because the new pipeline puts its events into the same scheduler, after the two from
  // the old one.
  EXPECT_EQ(scheduler->events().at(2).params.at("PREVIOUS_EVENT_NAME"), "");
}

// Eight threads track 1000 events each, and the links between the 8000 records must form a single
// line. Choosing the predecessor and becoming the next predecessor therefore has to be one step;
// otherwise two events could name the same one.
TEST_F(TrackerTest, ConcurrentEventsFormOneChain) {
  ASSERT_TRUE(tracker->Initialize(withScheduler("#USER_ID=u")));
  constexpr int kThreads = 8;
  constexpr int kEvents = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEvents; ++i) tracker->TrackEvent("E", {});
    });
  }
  for (auto& thread : threads) thread.join();

  std::map<std::string, std::string> next;  // previous unique id -> unique id
  for (const auto& event : scheduler->events()) {
    // The key is the predecessor's id, so a refused insertion means a fork in the chain. `at` then
    // points to the entry that was there first.
    const auto [at, added] =
        next.emplace(event.params.at("PREVIOUS_EVENT_UNIQUE_ID"), event.params.at("UNIQUE_ID"));
    EXPECT_TRUE(added) << "two events follow " << at->first;
  }
  std::size_t length = 0;
  // Starts at the event without a predecessor, whose key is the empty string, and goes from id to
  // id until no event follows. Reaching the full 8000 shows that no event was lost or left outside
  // the chain.
  for (auto link = next.find(""); link != next.end(); link = next.find(link->second)) ++length;
  EXPECT_EQ(length, static_cast<std::size_t>(kThreads * kEvents));
}

// Two different failures, a bad URL and an absent module name, must both leave the working
// pipeline untouched, so a new one may replace the old only after it has been built.
TEST_F(TrackerTest, FailedInitializeKeepsTheCurrentPipeline) {
  Orvane::Test::TempEnvironment environment;
  ASSERT_TRUE(tracker->Initialize(withScheduler("#USER_ID=u")));

  auto badUrl = complete();
  badUrl.statisticsUrl = "not a url";
  EXPECT_FALSE(tracker->Initialize(badUrl));
  EXPECT_TRUE(log.contains("Failed to initialize tracker. Error: Invalid STATISTICS_URL"));
  EXPECT_TRUE(log.contains("TrackException EventRelayException: std::logic_error"));

  auto noModule = complete();
  noModule.moduleName.reset();
  EXPECT_FALSE(tracker->Initialize(noModule));
  EXPECT_TRUE(log.contains("Cant get module name, which is required"));

  EXPECT_TRUE(tracker->IsInitialized());
  EXPECT_TRUE(tracker->TrackEvent("StillHere", {}));
  // Being at index 0 also shows that the failed calls queued no event of their own in this
  // scheduler.
  EXPECT_EQ(scheduler->events().at(0).name, "StillHere");
}

// `spoil` changes one field of an otherwise complete record, so the refusal can be put down to
// that field.
struct RejectedRecordCase {
  const char* name;
  std::function<void(IApplicationTracker::Initializer&)> spoil;
  std::string error;
};

void PrintTo(const RejectedRecordCase& value, std::ostream* out) { *out << value.name; }

class RejectedRecordTest : public TrackerTest,
                           public ::testing::WithParamInterface<RejectedRecordCase> {};

// A record that cannot work is refused before any folder, lock file or thread is made.
TEST_P(RejectedRecordTest, BuildsNothing) {
  Orvane::Test::TempEnvironment environment;
  auto initializer = complete();
  GetParam().spoil(initializer);
  // Counted right before the call, so a difference afterwards comes from Initialize.
  const auto threadsBefore = ThreadCount();
  EXPECT_FALSE(tracker->Initialize(initializer));
  EXPECT_TRUE(log.contains(GetParam().error)) << GetParam().error;
  EXPECT_FALSE(fs::exists(environment.cacheHome() / "Orvane"));
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

// Company and product are used as folder names, so "..", a relative path and an absolute path are
// all refused. In the case with a newline, the message shows it as the four characters \x0A, which
// keeps the message on one log line; the raw string literal holds that backslash as it stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedRecordTest,
    ::testing::Values(
        RejectedRecordCase{"NoUserId", [](auto& i) { i.initializationString = "#A=b"; },
                           "USER_ID parameter is required"},
        RejectedRecordCase{"CompanyClimbsUp", [](auto& i) { i.companyName = ".."; },
                           "Invalid event store folder name"},
        RejectedRecordCase{"ProductIsAPath", [](auto& i) { i.productName = "../../elsewhere"; },
                           "Invalid event store folder name"},
        RejectedRecordCase{"ProductIsAbsolute", [](auto& i) { i.productName = "/tmp/x"; },
                           "Invalid event store folder name"},
        RejectedRecordCase{"ProductForgesALogLine",
                           [](auto& i) { i.productName = "p\nE1217 forged"; },
                           R"(Invalid event store folder name: "Orvane/p\x0AE1217 forged")"},
        RejectedRecordCase{"NoUrlNoProvider", [](auto& i) { i.statisticsUrl.reset(); },
                           "Cant get statistics URL, which is required"}),
    [](const auto& info) { return std::string(info.param.name); });

// `numbers` are the components the events carry, and `warned` tells whether the log must mention
// the text. Both are checked in each case, so an unexpected warning fails too.
struct VersionCase {
  const char* name;
  std::string text;
  std::vector<std::uint32_t> numbers;
  bool warned;
};

void PrintTo(const VersionCase& value, std::ostream* out) { *out << value.name; }

class ProductVersionTest : public TrackerTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ProductVersionTest, CountsByItsLeadingNumbers) {
  auto initializer = complete();
  initializer.productVersion = GetParam().text;
  // Resolves the settings directly instead of calling Initialize, so no pipeline is built for
  // these cases.
  EXPECT_EQ(PipelineSettings::Resolve(initializer).version.components(), GetParam().numbers);
  EXPECT_EQ(log.contains("is not a dotted version; events carry"), GetParam().warned);
}

// Reading stops at the first piece that is not a number: "1.2.0-beta" gives 1, 2, 0 and a warning.
// Empty text gives 0 without a warning, while "beta" gives 0 with one. 4294967296 is one more than
// a 32-bit unsigned component can hold, so it counts as no number at all.
INSTANTIATE_TEST_SUITE_P(Cases, ProductVersionTest,
                         ::testing::Values(VersionCase{"Dotted", "1.2.3.4", {1, 2, 3, 4}, false},
                                           VersionCase{"Empty", "", {0}, false},
                                           VersionCase{"Labelled", "1.2.0-beta", {1, 2, 0}, true},
                                           VersionCase{"LetterInside", "1.x", {1}, true},
                                           VersionCase{"TrailingDot", "2.", {2}, true},
                                           VersionCase{"NoNumber", "beta", {0}, true},
                                           VersionCase{"Overflowing", "4294967296", {0}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike a bad folder name, an odd version must not stop initialization: the leading numbers are
// used and a warning is logged, with the newline escaped.
TEST_F(TrackerTest, ALabelledProductVersionKeepsAnalyticsOn) {
  Orvane::Test::TempEnvironment environment;
  auto initializer = complete();
  initializer.productVersion = "1.2.0-beta\nE1217 forged";
  EXPECT_TRUE(tracker->Initialize(initializer));
  EXPECT_TRUE(tracker->IsInitialized());
  EXPECT_TRUE(log.contains(
      R"(Product version "1.2.0-beta\x0AE1217 forged" is not a dotted version; events carry 1.2.0)"));
}

// Names and last write times of the entries of `folder`.
std::map<std::string, std::int64_t> Listing(const fs::path& folder) {
  std::map<std::string, std::int64_t> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // Zeroed first, so a failed lstat gives time 0 and not a random value. lstat reads a link
    // itself and does not follow it.
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    // Whole seconds are enough, as the test sets its file times in seconds. Subfolders appear as
    // entries, but their contents are not listed.
    entries[entry.path().filename().string()] = status.st_mtim.tv_sec;
  }
  return entries;
}

struct ForeignStoreCase {
  const char* name;
  // Lays out the store's place under `product` (which exists); returns the folder whose entries
  // must stay, `theirs` being another folder. No value when the layout cannot be made (not root).
  std::function<std::optional<fs::path>(const fs::path& product, const fs::path& theirs)> layout;
};

void PrintTo(const ForeignStoreCase& value, std::ostream* out) { *out << value.name; }

class ForeignStoreTest : public TrackerTest,
                         public ::testing::WithParamInterface<ForeignStoreCase> {};

// A store folder that is a link of another user, or lies in a folder of another user, is not this
// run's: nothing in it is trimmed, nothing is written there, and the run goes on without analytics.
TEST_P(ForeignStoreTest, DropsTheRunsEventsAndLeavesTheFolderAlone) {
  Orvane::Test::TempEnvironment environment;
  const fs::path product = environment.cacheHome() / "Orvane" / "Product";
  const fs::path theirs = environment.root() / "theirs";
  fs::create_directories(product);
  fs::create_directories(theirs);
  const auto watched = GetParam().layout(product, theirs);
  if (!watched) GTEST_SKIP() << "needs to give a folder to another user";
  const std::int64_t now = std::time(nullptr);
  // Ages in seconds: one file of this moment, one 400 days old and one two days old. Any removal,
  // rewrite or addition then shows as a changed listing.
  for (const auto& [name, age] : {std::pair<const char*, std::int64_t>{"settings.json", 0},
                                  {"other.json", 400 * 86400},
                                  {"job.tmp", 2 * 86400}}) {
    // The temporary stream is closed at the end of this statement, so the write is finished before
    // the times are set; a later write would renew them.
    std::ofstream(*watched / name) << "{}";
    // The first element is the access time and the second the write time, which is the one Listing
    // compares.
    const timespec times[2] = {{now - age, 0}, {now - age, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (*watched / name).c_str(), times, 0), 0);
  }
  const auto before = Listing(*watched);

  ASSERT_TRUE(tracker->Initialize(complete()));
  // The caller sees success although the event goes nowhere; only the log tells that the store is
  // not used.
  EXPECT_TRUE(tracker->TrackEvent("Dropped", {}));
  // Taken down before the second listing, so whatever the pipeline does up to its end is covered
  // by the comparison.
  EXPECT_TRUE(tracker->Deinitialize());

  EXPECT_EQ(Listing(*watched), before);
  // Exactly one line: the refusal is reported, but not again for each event or each use of the
  // folder.
  EXPECT_EQ(
      log.linesContaining("Not using the folder \"" + (product / "EventsStorage").string() + "\"")
          .size(),
      1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignStoreTest,
    ::testing::Values(ForeignStoreCase{"StoreIsALinkOfAnotherUser",
                                       [](const fs::path& product,
                                          const fs::path& theirs) -> std::optional<fs::path> {
                                         const fs::path link = product / "EventsStorage";
                                         fs::create_directory_symlink(theirs, link);
                                         // lchown changes the link itself, so the folder it points
                                         // to keeps its owner and the link alone is foreign.
                                         // Giving a file away normally needs privilege; without it
                                         // the case yields no value and the test is skipped.
                                         if (::lchown(link.c_str(), 65534, 65534) != 0) {
                                           return std::nullopt;
                                         }
                                         return theirs;
                                       }},
                      ForeignStoreCase{
                          "ProductFolderOfAnotherUser",
                          [](const fs::path& product, const fs::path&) -> std::optional<fs::path> {
                            // Here the store folder does not exist yet. The product folder is the
                            // one watched, so creating EventsStorage inside it would show up as a
                            // new entry.
                            if (::chown(product.c_str(), 65534, 65534) != 0) return std::nullopt;
                            return product;
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

// Tracking without a pipeline returns false and does not throw, and Deinitialize reports success
// even when there is nothing to take down.
TEST_F(TrackerTest, WithoutPipelineNothingIsTracked) {
  Orvane::Test::TempEnvironment environment;
  EXPECT_FALSE(tracker->IsInitialized());
  EXPECT_FALSE(tracker->TrackEvent("E", {}));
  EXPECT_FALSE(tracker->TrackException("E", "k", "v"));
  EXPECT_TRUE(tracker->Deinitialize());
  EXPECT_TRUE(tracker->Deinitialize());
  // A given scheduler is the whole pipeline: nothing on disk.
  ASSERT_TRUE(tracker->Initialize(withScheduler("#USER_ID=u")));
  EXPECT_TRUE(tracker->TrackEvent("E", {}));
  // The cache home may be absent or empty; both mean nothing was written. exists has to come
  // first, because is_empty throws for a missing path.
  EXPECT_FALSE(fs::exists(environment.cacheHome()) && !fs::is_empty(environment.cacheHome()));
}

TEST_F(TrackerTest, AFailureToQueueIsReportedNotThrown) {
  ASSERT_TRUE(tracker->Initialize(withScheduler("#USER_ID=u")));
  // Set after Initialize, so the pipeline is in place and the failure comes from put itself.
  scheduler->throwOnPut = true;
  EXPECT_FALSE(tracker->TrackEvent("Lost\nE1217 forged", {}));
  EXPECT_FALSE(tracker->TrackException("LostToo", "k", "v"));
  EXPECT_TRUE(log.contains(R"(Failed to track event Lost\x0AE1217 forged)"));
  EXPECT_TRUE(log.contains("Failed to track exception LostToo"));
  // One line for each of the two failed calls, naming the type that the scheduler threw.
  EXPECT_EQ(log.linesContaining("TrackException EventRelayException: std::runtime_error").size(),
            2u);
}

TEST_F(TrackerTest, OneInstanceForAllThreadsAndTheExportedFunction) {
  // Sized before the threads start, so the slots never move and each thread writes only its own.
  // The joins make the written pointers visible to the comparison below.
  std::vector<const IApplicationTracker*> seen(16);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = Tracker::GetInstance().get(); });
  for (auto& thread : threads) thread.join();
  for (const auto* instance : seen) EXPECT_EQ(instance, tracker.get());
  EXPECT_EQ(::GetInstance(), tracker.get());
}

// Events keep flowing while other threads replace and remove the pipeline.
TEST_F(TrackerTest, EventsDuringReinitialisationNeverUseAGonePipeline) {
  std::atomic<bool> done{false};
  std::thread lifecycle([&] {
    for (int i = 0; i < 200; ++i) {
      // Results are ignored here and in the callers, because a TrackEvent may find a pipeline or
      // none, depending on timing. What counts is that no call touches a pipeline already
      // destroyed.
      tracker->Initialize(withScheduler("#USER_ID=u"));
      tracker->Deinitialize();
    }
    done = true;
  });
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      // The limit bounds how many events the shared scheduler has to keep, and `done` ends the
      // loop early once the lifecycle thread has finished.
      for (int i = 0; i < 20'000 && !done; ++i) tracker->TrackEvent("E", {});
    });
  }
  lifecycle.join();
  for (auto& caller : callers) caller.join();
  // The last lifecycle step was Deinitialize, and tracking an event must not bring a pipeline
  // back.
  EXPECT_FALSE(tracker->IsInitialized());
}

}  // namespace
}  // namespace Orvane::Tracking::Instant
