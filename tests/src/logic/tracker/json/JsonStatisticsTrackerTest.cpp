/*
 * Checks the life of an event in the tracker: kept until a start succeeds, filled with parameters
 * when it is sent, and kept again when sending fails. The tests drive the tracker through
 * TrackEvent() and Initialize() and read the outcome from a recording analytics tracker, which can
 * be told to fail, throw or refuse, and from captured log lines. Further tests cover stopping on
 * restart and destruction, fillers that throw, and several threads tracking during restarts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/src/logic/tracker/json/StatisticsTrackerFixture.h"
#include "tests/support/LogCapture.h"

namespace Orvane::Test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Event = Tracking::Instant::Event;
using Start = RecordingApplicationTracker::Start;

class JsonStatisticsTrackerTest : public StatisticsTrackerFixture {};

TEST_F(JsonStatisticsTrackerTest,
       EventsBeforeInitializeAreSentAfterItInOrderWithValuesOfThatMoment) {
  Settings::Set(Settings::ID::VISITOR_ID, "early-id");
  tracker_->TrackEvent({"CONFIG_SCREEN_SHOWN", {{"INITIALIZATION_TIME", "5"}}});
  tracker_->TrackEvent({"CONFIG_DOWNLOAD_STARTED", {}});
  tracker_->TrackEvent({"CONFIG_DOWNLOAD_COMPLETED", {}});
  EXPECT_THAT(analytics_->calls(), IsEmpty());
  // Changed between tracking and starting: the kept events must carry this value, which shows that
  // they are filled when sent and not when tracked.
  Settings::Set(Settings::ID::VISITOR_ID, "resolved-id");

  // Capturing starts after the early events, so their first log lines are not counted and the
  // single line found below comes from sending.
  LogCapture log;
  initialize();
  tracker_->TrackEvent({"BUNDLE_INSTALL_STARTED", {}});

  EXPECT_THAT(analytics_->eventNames(),
              ElementsAre("CONFIG_SCREEN_SHOWN", "CONFIG_DOWNLOAD_STARTED",
                          "CONFIG_DOWNLOAD_COMPLETED", "BUNDLE_INSTALL_STARTED"));
  for (const Event& event : analytics_->events()) {
    EXPECT_EQ(event.params.at("VISITORID"), "resolved-id") << event.name;
  }
  EXPECT_EQ(analytics_->events()[0].params.at("INITIALIZATION_TIME"), "5");
  // Each kept event is logged again when it is sent.
  EXPECT_EQ(log.linesContaining("Event \"CONFIG_SCREEN_SHOWN\" tracked").size(), 1u);
}

TEST_F(JsonStatisticsTrackerTest, LogsTheEventAsTheCallerMadeItInKeyOrder) {
  initialize();
  // The lines are compared as a complete list, so capturing begins only after the start. For the
  // same reason, a parameter added by a filler would fail the test if it were logged.
  LogCapture log;
  tracker_->TrackEvent({"PRODUCT_DOWNLOAD_STARTED", {{"TOTAL_SIZE", "0"}, {"PRODUCT_NAME", "fw"}}});

  EXPECT_THAT(log.lines(), ElementsAre("I Event \"PRODUCT_DOWNLOAD_STARTED\" tracked",
                                       "I     Parameter \"PRODUCT_NAME\" = \"fw\"",
                                       "I     Parameter \"TOTAL_SIZE\" = \"0\""));
}

// A value from outside (a plist, the configuration) can neither end its log line nor forge one.
TEST_F(JsonStatisticsTrackerTest, LogsLineBreaksOfTheEventAsEscapes) {
  initialize();
  LogCapture log;
  tracker_->TrackEvent({"SHOWN\nE1217 forged", {{"K\r\nI key", "NOT_VALID_u\nE1217 forged\\"}}});

  // A backslash is doubled as well, so a real line break, written \x0A, can be told from those
  // same characters in the value.
  EXPECT_THAT(log.lines(),
              ElementsAre(R"(I Event "SHOWN\x0AE1217 forged" tracked)",
                          R"(I     Parameter "K\x0D\x0AI key" = "NOT_VALID_u\x0AE1217 forged\\")"));
  // Only the log text is escaped; the analytics tracker receives the name unchanged.
  EXPECT_EQ(analytics_->events().at(0).name, "SHOWN\nE1217 forged");
}

TEST_F(JsonStatisticsTrackerTest, EventWithoutNameLeavesNoTrace) {
  LogCapture log;
  tracker_->TrackEvent({"", {{"KEY", "before"}}});
  initialize();
  tracker_->TrackEvent({"", {{"KEY", "after"}}});

  // Covers both paths: the nameless event is neither kept for the start nor sent directly after
  // it.
  EXPECT_THAT(analytics_->events(), IsEmpty());
  EXPECT_FALSE(log.contains("tracked"));
  EXPECT_FALSE(log.contains("KEY"));
}

TEST_F(JsonStatisticsTrackerTest, FailedStartKeepsEventsUntilAStartSucceedsThenSendsThemOnce) {
  analytics_->setStart(Start::Fails);
  tracker_->TrackEvent({"FIRST", {}});
  initialize();
  tracker_->TrackEvent({"SECOND", {}});
  EXPECT_THAT(analytics_->events(), IsEmpty());

  analytics_->setStart(Start::Throws);
  // An exception from the analytics tracker must not leave this call, and must leave both kept
  // events in place.
  initialize();
  EXPECT_THAT(analytics_->events(), IsEmpty());

  analytics_->setStart(Start::Succeeds);
  initialize();
  // A second successful start would send the events again if the first had not removed them from
  // the kept ones.
  initialize();
  EXPECT_THAT(analytics_->eventNames(), ElementsAre("FIRST", "SECOND"));
}

TEST_F(JsonStatisticsTrackerTest, RestartStopsTheRunningTrackerFirstAndDestructionStopsIt) {
  initialize();
  initialize();
  EXPECT_THAT(analytics_->calls(), ElementsAre("Initialize", "Deinitialize", "Initialize"));

  // The test still holds the recording tracker, so the stop made during destruction can be read
  // afterwards.
  tracker_.reset();
  EXPECT_THAT(analytics_->calls(),
              ElementsAre("Initialize", "Deinitialize", "Initialize", "Deinitialize"));
}

TEST_F(JsonStatisticsTrackerTest, DestructionStopsATrackerThatNeverStarted) {
  tracker_.reset();
  // The stop does not depend on an earlier start.
  EXPECT_THAT(analytics_->calls(), ElementsAre("Deinitialize"));
}

TEST_F(JsonStatisticsTrackerTest, WithoutAnalyticsTrackerEverythingIsKeptAndNothingBreaks) {
  LogCapture log;
  // The factory gives no analytics tracker, so the start below cannot send what was kept.
  auto tracker = StatisticsTracker::Create([] { return nullptr; });
  tracker->TrackEvent({"KEPT", {}});
  tracker->Initialize("https://stats.example/collect", "key-1", "fw");
  tracker->TrackEvent({"KEPT_TOO", {}});
  tracker.reset();

  // Counts both events, the one tracked before Initialize() and the one after it; the message is
  // expected once the tracker has been destroyed.
  EXPECT_TRUE(log.contains("2 statistics events were never sent"));
}

TEST_F(JsonStatisticsTrackerTest, RefusedEventIsKeptForTheNextStart) {
  initialize();
  analytics_->setRefuseEvents(true);
  LogCapture log;
  tracker_->TrackEvent({"REFUSED", {}});
  EXPECT_TRUE(log.contains("Event \"REFUSED\" refused by the analytics tracker"));

  analytics_->setRefuseEvents(false);
  tracker_->TrackEvent({"LATER", {}});
  // "LATER" went out directly while "REFUSED" was still waiting for a start, so the refused event
  // arrives second although it was tracked first.
  initialize();
  EXPECT_THAT(analytics_->eventNames(), ElementsAre("LATER", "REFUSED"));
}

// Adds "PROBE" = how often it has filled an event of that name, then throws for events named
// "BROKEN" while `broken` is true.
struct ProbeFiller : IDataFiller {
  // Keeps references to the test's members, so the test object must outlive the tracker that owns
  // this filler.
  explicit ProbeFiller(std::map<std::string, int>& fills, const bool& broken)
      : fills(fills), broken(broken) {}
  void appendParams(Event& event) override {
    // The counter rises on each call, even when "PROBE" is already present and try_emplace leaves
    // it alone. Because the parameter is added before the throw, an event kept in its half-filled
    // state would show its old number later.
    event.params.try_emplace("PROBE", std::to_string(++fills[event.name]));
    if (broken && event.name == "BROKEN") throw std::runtime_error("filler broke");
  }
  std::map<std::string, int>& fills;
  const bool& broken;
};

class FillerFailureTest : public StatisticsTrackerFixture {
 protected:
  // Builds a tracker whose fillers come from this callback, which inserts the probe alone. That is
  // why the tests can compare an event's parameters with a map holding just "PROBE".
  std::shared_ptr<IStatisticsTracker> TrackerWithProbe() {
    return std::make_shared<JsonStatisticsTracker>(source(), [this](DataFillers& fillers) {
      fillers.insert(std::make_unique<ProbeFiller>(fills_, broken_));
    });
  }

  std::map<std::string, int> fills_;
  bool broken_ = true;
};

TEST_F(FillerFailureTest, ThrowingFillerKeepsTheEventAndOthersStillGoOut) {
  auto tracker = TrackerWithProbe();
  tracker->TrackEvent({"BEFORE", {}});
  tracker->TrackEvent({"BROKEN", {}});
  tracker->TrackEvent({"AFTER", {}});
  LogCapture log;
  tracker->Initialize("https://stats.example/collect", "key-1", "fw");
  // This call fails in the filler too, so a second "BROKEN" event is kept beside the one from
  // before the start.
  EXPECT_NO_THROW(tracker->TrackEvent({"BROKEN", {}}));
  tracker->TrackEvent({"LAST", {}});

  EXPECT_THAT(analytics_->eventNames(), ElementsAre("BEFORE", "AFTER", "LAST"));
  EXPECT_TRUE(log.contains("Tracking event BROKEN failed: filler broke"));

  // Both were kept as the caller made them: the next start fills them afresh.
  broken_ = false;
  tracker->Initialize("https://stats.example/collect", "key-1", "fw");
  const auto events = analytics_->events();
  // The three events sent earlier plus the two kept ones.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[3].name, "BROKEN");
  // The failed attempts used the counts 1 and 2, so the new start gives 3 and 4. A kept copy that
  // still held its first "PROBE" would show 1 or 2 here.
  EXPECT_EQ(events[3].params, (std::map<std::string, std::string>{{"PROBE", "3"}}));
  EXPECT_EQ(events[4].name, "BROKEN");
  EXPECT_EQ(events[4].params, (std::map<std::string, std::string>{{"PROBE", "4"}}));
}

TEST_F(FillerFailureTest, FailedStartsDoNotMultiplyTheFillers) {
  broken_ = false;
  auto tracker = TrackerWithProbe();
  analytics_->setStart(Start::Fails);
  tracker->Initialize("https://stats.example/collect", "key-1", "fw");
  tracker->Initialize("https://stats.example/collect", "key-1", "fw");
  analytics_->setStart(Start::Succeeds);
  tracker->Initialize("https://stats.example/collect", "key-1", "fw");
  tracker->TrackEvent({"ONCE", {}});

  // Checks the counter and not the parameter: a second probe would leave "PROBE" unchanged but
  // raise the count to 2.
  EXPECT_EQ(fills_["ONCE"], 1);
}

// Several threads track while the tracker is started and restarted: every event arrives exactly
// once and each thread's events keep their order.
TEST_F(JsonStatisticsTrackerTest, ConcurrentTrackingAcrossStartsLosesAndReordersNothing) {
  constexpr int kThreads = 4;
  constexpr int kEventsPerThread = 300;
  // Each thread counts down once, after its event number 75. The first start therefore finds at
  // least 76 events per thread already tracked, 304 in all, while the rest may overlap with the
  // starts.
  std::latch underway(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied because the loop variable changes while the threads run; the
    // other captures are references, which last until the join.
    threads.emplace_back([&, t] {
      for (int n = 0; n < kEventsPerThread; ++n) {
        tracker_->TrackEvent({"T" + std::to_string(t), {{"SEQ", std::to_string(n)}}});
        if (n == kEventsPerThread / 4) underway.count_down();
      }
    });
  }
  underway.wait();
  initialize();
  initialize();
  // All threads must be done before the events are read, or the last ones could be missing.
  for (auto& thread : threads) thread.join();

  std::map<std::string, std::vector<int>> received;
  for (const Event& event : analytics_->events()) {
    // Appending keeps the order of arrival within each thread's name; the order between threads is
    // not compared.
    received[event.name].push_back(std::stoi(event.params.at("SEQ")));
  }
  std::vector<int> expected(kEventsPerThread);
  for (int n = 0; n < kEventsPerThread; ++n) expected[n] = n;
  // A thread whose events were all lost would have no entry, and the loop below would not notice
  // it.
  ASSERT_EQ(received.size(), static_cast<std::size_t>(kThreads));
  // Equality with 0 to 299 finds a lost, repeated or reordered event alike.
  for (const auto& [name, sequence] : received) EXPECT_EQ(sequence, expected) << name;
}

}  // namespace
}  // namespace Orvane::Test
