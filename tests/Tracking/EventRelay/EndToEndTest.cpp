/*
 * Runs the whole tracker against a local HTTP server and a store folder in a temporary
 * environment, and checks what arrives, what stays on disk and who holds the store's lock. Events
 * reach the store either through the tracker or ahead of it, written directly or by another
 * process; the tracker then sends them in batches and deletes their files. Tests wait for requests
 * or distinct events before the next step, because sending goes on in the background. Several of
 * them call Deinitialize before looking at the final state, so that nothing is still in progress.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "Tracking/EventRelay/Impl/IdGenerator.h"
#include "Tracking/EventRelay/Impl/JsonEventSerializer.h"
#include "Tracking/EventRelay/Impl/Storage.h"
#include "Tracking/EventRelay/Tracker.h"
#include "platform/base/ClockFactory.h"
#include "tests/Tracking/EventRelay/ProcessTools.h"
#include "tests/Tracking/EventRelay/StatisticsServer.h"
#include "tests/Tracking/EventRelay/TestDoubles.h"
#include "tests/support/CleanerStrike.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Tracking::Instant {
namespace {

namespace fs = std::filesystem;
using Orvane::Test::kEventuallyDeadline;
using Orvane::Test::RecordedRequest;
using Orvane::Test::Reply;
using Testing::kAccepted;
using Testing::StatisticsServer;

// Member order matters: the environment is made first because the folder's path is derived from
// it, and it is destroyed last, after the server.
class EndToEndTest : public ::testing::Test {
 protected:
  // Stops the tracker while the server and the folders still exist, also when a failed assertion
  // has left a test early.
  ~EndToEndTest() override { tracker->Deinitialize(); }

  // The company and product names must match the two folder names in the fixture's store path, or
  // the tests would look in a different store from the tracker's.
  IApplicationTracker::Initializer record() {
    IApplicationTracker::Initializer initializer;
    initializer.initializationString = "#USER_ID=u#PRODUCT_NAME=p";
    initializer.moduleName = "module";
    initializer.statisticsUrl = statistics.server.url("/stat");
    initializer.productVersion = "1.2.3.4";
    initializer.companyName = "Orvane";
    initializer.productName = "Product";
    initializer.additionalHeader = std::make_pair("User-Agent", "agent/2");
    return initializer;
  }

  // Events a writer of another process left in the store.
  void storeEvents(int count) const {
    const auto clock = Time::ClockFactory::CreateSystemClock();
    const auto serializer = std::make_shared<JsonEventSerializer>(Core::Version({1}), clock);
    // The storage is local to this call and gone when it returns, so it is no longer around when a
    // test starts the tracker.
    const auto storage =
        std::make_shared<Storage>(serializer, std::make_shared<IdGenerator>(clock), clock, folder);
    for (int i = 0; i < count; ++i) storage->push(Testing::SendableEvent("Stored", i));
  }

  std::size_t storedEvents() const {
    std::size_t count = 0;
    std::error_code error;
    // With the error code, a folder that doesn't exist counts as zero events instead of throwing.
    // The extension test leaves out the lock file, which is in the same folder.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      count += entry.path().extension() == ".json";
    }
    return count;
  }

  Orvane::Test::TempEnvironment environment;
  StatisticsServer statistics;
  fs::path folder = environment.cacheHome() / "Orvane" / "Product" / "EventsStorage";
  boost::intrusive_ptr<IApplicationTracker> tracker = Tracker::GetInstance();
};

TEST_F(EndToEndTest, StoredEventsGoOutInBatchesOfTenAndAreThenDeleted) {
  storeEvents(12);
  ASSERT_TRUE(tracker->Initialize(record()));
  // Both batches of stored events must have arrived before the live event is tracked. Otherwise it
  // could join the second batch, and the sizes would be 10 and 3 instead of 10, 2 and 1.
  ASSERT_TRUE(statistics.server.waitForRequests("/stat", 2, kEventuallyDeadline));
  ASSERT_TRUE(tracker->TrackEvent("Live", {{"k", "v"}}));
  ASSERT_TRUE(statistics.server.waitForRequests("/stat", 3, kEventuallyDeadline));
  ASSERT_TRUE(tracker->Deinitialize());

  const auto requests = statistics.server.requestsTo("/stat");
  ASSERT_EQ(requests.size(), 3u);
  // The pattern fixes the body as text, which parsing alone would not: sorted keys, no white space
  // and cur_time as a bare number. The brand is the company name in lower case.
  const std::regex shape(
      R"(^\{"brand":"orvane","cur_time":\d+,"events":\[\{.*\}\],"version":"1\.2\.3\.4"\}$)");
  std::vector<std::size_t> sizes;
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // The caller's User-Agent has to be the only one, not a second header beside a default.
    EXPECT_EQ(request.headerCount("User-Agent"), 1u);
    EXPECT_EQ(request.header("User-Agent"), "agent/2");
    EXPECT_TRUE(std::regex_match(request.body, shape)) << request.body;
    sizes.push_back(nlohmann::json::parse(request.body).at("events").size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{10, 2, 1}));

  const auto live = nlohmann::json::parse(requests[2].body).at("events").at(0);
  EXPECT_EQ(live.at("name"), "Live");
  const auto& params = live.at("params");
  EXPECT_EQ(params.at("k"), "v");
  EXPECT_EQ(params.at("USER_ID"), "u");
  EXPECT_EQ(params.at("HUID"), "51e69892ab49df85c6230ccc57f8e1d1606caccc");
  EXPECT_EQ(params.at("MODULE_NAME"), "module");
  EXPECT_EQ(params.size(), 13u);  // eight common, four of the event, one of the caller
  EXPECT_EQ(storedEvents(), 0u);
}

// A server that takes its time: Deinitialize waits for the request in flight and then stops,
// although more events are waiting; they stay in the store for a later run.
TEST_F(EndToEndTest, DeinitializeWaitsForTheRequestInFlightAndMakesNoOther) {
  storeEvents(12);
  Reply slow = Reply::text(200, kAccepted);
  slow.delay = std::chrono::seconds(2);
  statistics.server.setReply("/slow", slow);
  auto initializer = record();
  initializer.statisticsUrl = statistics.server.url("/slow");
  ASSERT_TRUE(tracker->Initialize(initializer));
  // Once the request has arrived, its reply is still held back for two seconds, so the call below
  // meets a request in flight.
  ASSERT_TRUE(statistics.server.waitForRequests("/slow", 1, kEventuallyDeadline));

  ASSERT_TRUE(tracker->Deinitialize());
  EXPECT_EQ(statistics.server.requestCount("/slow"), 1u);
  // The ten events of the answered batch are deleted, which leaves 12 - 10 = 2.
  EXPECT_EQ(storedEvents(), 2u);
}

TEST_F(EndToEndTest, ReinitialisationKeepsTheStoreLock) {
  ASSERT_TRUE(tracker->Initialize(record()));
  ASSERT_TRUE(tracker->TrackEvent("BeforeReinit", {}));
  // An event that has arrived shows that the pipeline is running and has taken the lock, so the
  // check below doesn't come too early.
  ASSERT_TRUE(statistics.waitForDistinctEvents(1));
  const fs::path lockFile = folder / "orvane_statistics";
  ASSERT_FALSE(Testing::AnotherProcessCanLock(lockFile));

  // Initialises again with no Deinitialize between, so the new pipeline has to take the lock over
  // from the old one. The lock is checked both right away and after the new pipeline has sent an
  // event.
  ASSERT_TRUE(tracker->Initialize(record()));
  EXPECT_FALSE(Testing::AnotherProcessCanLock(lockFile));
  ASSERT_TRUE(tracker->TrackEvent("AfterReinit", {}));
  ASSERT_TRUE(statistics.waitForDistinctEvents(2));
  EXPECT_FALSE(Testing::AnotherProcessCanLock(lockFile));

  ASSERT_TRUE(tracker->Deinitialize());
  EXPECT_TRUE(Testing::AnotherProcessCanLock(lockFile));
}

TEST_F(EndToEndTest, ARemovedStoreFolderIsMadeAgain) {
  ASSERT_TRUE(tracker->Initialize(record()));
  ASSERT_TRUE(tracker->TrackEvent("First", {}));
  ASSERT_TRUE(statistics.waitForDistinctEvents(1));
  // The pipeline may be deleting the sent event's file meanwhile.
  std::error_code error;
  // A file written or deleted during the removal can make one pass fail or leave something behind.
  // So it is repeated up to 100 times, with errors going into the code instead of being thrown.
  for (int tries = 0; tries < 100 && fs::exists(environment.cacheHome() / "Orvane"); ++tries) {
    fs::remove_all(environment.cacheHome() / "Orvane", error);
  }
  ASSERT_FALSE(fs::exists(environment.cacheHome() / "Orvane"));
  ASSERT_TRUE(tracker->TrackEvent("AfterCleaner", {}));
  ASSERT_TRUE(statistics.waitForDistinctEvents(2));
  // The folder made anew must again be open to its owner only.
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  // The lock has to be on the new file: one still held on the removed file would not keep out a
  // process that opens the path now.
  EXPECT_FALSE(Testing::AnotherProcessCanLock(folder / "orvane_statistics"));
}

// A cache cleaner removing the store's folders while the tracker makes them at start: the run's
// events are all stored and sent, and the race is not taken for a refusal.
TEST_F(EndToEndTest, ACleanerStrikingWhileTheStoreIsMadeLosesNoEvent) {
  constexpr int kEvents = 20;
  Orvane::Test::LogCapture log;
  {
    // The strike covers only the initialisation, and the count of 1 proves that the race really
    // took place; without it the test could pass with nothing removed.
    Orvane::Test::CleanerStrike strike("EventsStorage", environment.cacheHome() / "Orvane",
                                       Orvane::Test::CleanerStrike::When::BeforeMaking);
    ASSERT_TRUE(tracker->Initialize(record()));
    EXPECT_EQ(strike.struck(), 1);
  }
  for (int i = 0; i < kEvents; ++i) ASSERT_TRUE(tracker->TrackEvent("Run" + std::to_string(i), {}));
  EXPECT_TRUE(statistics.waitForDistinctEvents(kEvents));
  EXPECT_FALSE(log.contains("Not using the folder"));
}

TEST_F(EndToEndTest, TwoProcessesSharingAStoreSendEachEventOnce) {
  constexpr int kEach = 40;
  const std::string url = statistics.server.url("/stat");
  Testing::RelayProcess first({"track", url, std::to_string(kEach), "first"});
  Testing::RelayProcess second({"track", url, std::to_string(kEach), "second"});
  // Each process reports once it has tracked its events.
  EXPECT_EQ(first.readLine(), "tracked");
  EXPECT_EQ(second.readLine(), "tracked");
  EXPECT_TRUE(statistics.waitForDistinctEvents(2 * kEach));
  first.closeInput();
  second.closeInput();
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);

  const auto received = statistics.received();
  // 80 distinct events, each received once: a lost event would lower the size, and one sent by
  // both processes would have a count of 2.
  EXPECT_EQ(received.size(), static_cast<std::size_t>(2 * kEach));
  for (const auto& [id, times] : received) EXPECT_EQ(times, 1) << id;
  EXPECT_EQ(storedEvents(), 0u);
}

// An event file whose name nests 200,000 arrays (400 KB, within the file bound), as a damaged disk
// or another user may leave it: writing it into a batch would exhaust the stack on every run.
TEST_F(EndToEndTest, AStoredEventNestedTooDeepIsRemovedWithAWarningAndTheOthersAreSent) {
  Orvane::Test::LogCapture log;
  // Storing the good events first also creates the folder that the damaged file is written into.
  storeEvents(3);
  const fs::path deep = folder / "1.json";
  // The stream is a temporary, so the file is complete and closed at the end of this statement,
  // before the tracker starts.
  std::ofstream(deep, std::ios::binary)
      << R"({"name":)" << std::string(200'000, '[') << std::string(200'000, ']')
      << R"(,"params":{"HUID":"h","N":"9","PRODUCT_NAME":"p"}})";

  ASSERT_TRUE(tracker->Initialize(record()));
  ASSERT_TRUE(statistics.waitForDistinctEvents(3));
  // The file's removal isn't tied to the arrival of the other events, so it is waited for
  // separately.
  EXPECT_TRUE(Orvane::Test::Eventually([&] { return !fs::exists(deep); }));
  ASSERT_TRUE(tracker->Deinitialize());
  EXPECT_EQ(statistics.received(),
            (std::map<std::string, int>{{"Stored0", 1}, {"Stored1", 1}, {"Stored2", 1}}));
  EXPECT_TRUE(log.contains("Can't parse serialized event: nested deeper than 64 levels"));
  // A result of 0 means that the line begins with "W ", the mark of a warning.
  EXPECT_EQ(log.linesContaining("Can't parse serialized event: ").at(0).rfind("W ", 0), 0u);
  EXPECT_EQ(storedEvents(), 0u);
}

TEST_F(EndToEndTest, AKilledWriterLosesNoEventItFinishedWriting) {
  constexpr int kWritten = 200;
  Testing::RelayProcess writer({"push"});
  int lastReported = -1;
  // Reads the numbers the writer reports until at least 200 is reached, so the kill strikes a
  // writer that is well under way.
  while (lastReported < kWritten) {
    const auto line = writer.readLine();
    ASSERT_TRUE(line.has_value());
    lastReported = std::stoi(*line);
  }
  writer.kill();
  // Waiting for the process to end makes sure that nothing changes in the folder while it is read.
  writer.wait();

  std::set<int> stored;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream input(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(input), {}};
    // Parsing throws on a truncated file, so a half-written event under a final name fails the
    // test.
    const auto event = nlohmann::json::parse(text);  // a whole file, never a part of one
    stored.insert(std::stoi(event.at("params").at("N").get<std::string>()));
  }
  // Checks only up to the last number read. The writer may have stored more before it was killed,
  // and those extra events are allowed.
  for (int i = 0; i <= lastReported; ++i) EXPECT_EQ(stored.count(i), 1u) << i;
}

}  // namespace
}  // namespace Orvane::Tracking::Instant
