/*
 * Runs the scheduler's worker thread on a real store in a temporary folder, with doubles for the
 * clock, the lock, the waiter and, except in one test, the sender. In a cycle the worker tries the
 * lock, pops a batch of event files, sends it and, depending on the reply, deletes or keeps the
 * files and pauses. Tests store events first, script the replies, wait for a number of sends or a
 * log line, and usually destroy the scheduler before checking. Destruction ends the worker, so
 * request bodies, recorded pauses, log lines and files no longer change while they are compared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Tracking/EventRelay/Impl/IdGenerator.h"
#include "Tracking/EventRelay/Impl/JsonEventSerializer.h"
#include "Tracking/EventRelay/Impl/Scheduler.h"
#include "Tracking/EventRelay/Impl/Sender.h"
#include "Tracking/EventRelay/Impl/Storage.h"
#include "tests/Tracking/EventRelay/StatisticsServer.h"
#include "tests/Tracking/EventRelay/TestDoubles.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Tracking::Instant {
namespace {

namespace fs = std::filesystem;
using namespace Testing;
using std::chrono::seconds;

// One millisecond between polls, so tests that wait for several cycles finish quickly.
constexpr std::chrono::microseconds kShortPoll{1000};

// A body that is not JSON or has no events throws here and fails the test, rather than passing for
// an empty batch.
std::size_t EventsIn(const std::string& body) {
  return nlohmann::json::parse(body).at("events").size();
}

// Counts by extension, so a lock file or a temporary file such as 3.json.tmp, whose extension is
// .tmp, does not count as a stored event. The folder must exist, or the iterator throws.
std::size_t FileCount(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    count += entry.path().extension() == ".json";
  return count;
}

// Counts the scheduler's attempts to take the lock, which it makes once a cycle.
class CountingLock final : public IConcurrency {
 public:
  // Refused attempts count too, which lets a test use the count as a measure of cycles. The count
  // rises before the answer is read, so seeing attempt 3 proves that attempts 1 and 2 and the work
  // after them are over, but not that the third has returned.
  bool tryLock() override {
    attempts_.change([](int& attempts) { ++attempts; });
    return held_;
  }
  // Does nothing, so that held_ changes through the test's own calls to hold and lose and not
  // through the scheduler.
  void unlock() override {}
  void hold() { held_ = true; }
  // Another process took the lock over (its file was made again, for instance).
  void lose() { held_ = false; }
  // Waits for at least count attempts, since the worker may have run further by the time the test
  // thread looks.
  bool waitForAttempts(int count) const {
    return attempts_.waitUntil([&](int attempts) { return attempts >= count; });
  }

 private:
  Orvane::Test::Watched<int> attempts_;
  // Atomic because the test thread or the sender changes it while the worker reads it.
  std::atomic<bool> held_{false};
};

class SchedulerTest : public ::testing::Test {
 protected:
  // The store is made in the body, when folder, clock and serializer below are already built.
  SchedulerTest() {
    storage =
        std::make_shared<Storage>(serializer, std::make_shared<IdGenerator>(clock), clock, folder);
  }

  // Writes straight into the store, past the scheduler's queue. Called before start, it makes the
  // first batch predictable: the worker finds the files complete.
  void storeEvents(int count) {
    for (int i = 0; i < count; ++i) storage->push(SendableEvent("Stored", i));
  }

  // The worker may run before this returns. The null argument is the watcher factory, so new
  // events are found by polling. The scheduler gets the waiter the fixture holds at this moment; a
  // test that wants a fresh record of pauses replaces the member before calling.
  std::unique_ptr<Scheduler> start(std::shared_ptr<ISender> sender, bool sendingOff = false) {
    return std::make_unique<Scheduler>(sender, serializer, storage, lock, nullptr, sendingOff,
                                       kShortPoll, waiter);
  }

  Orvane::Test::TempEnvironment environment;
  Orvane::Test::LogCapture log;
  // Uses environment, so it has to be declared after it.
  fs::path folder = environment.root() / "EventsStorage";
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(1'700'000'000);
  std::shared_ptr<JsonEventSerializer> serializer =
      std::make_shared<JsonEventSerializer>(Core::Version({1}), clock);
  std::shared_ptr<Storage> storage;
  std::shared_ptr<SwitchedLock> lock = std::make_shared<SwitchedLock>(true);
  std::shared_ptr<RecordingWaiter> waiter = std::make_shared<RecordingWaiter>();
};

struct OutcomeCase {
  const char* name;
  // Answers the first request; the test answers the second with an accepted reply.
  SendResult reply;
  bool deleted;                       // the batch's files are gone and the next batch follows
  std::vector<seconds> waitsAfterIt;  // the pause before the next request
};

void PrintTo(const OutcomeCase& value, std::ostream* out) { *out << value.name; }

class SchedulerOutcomeTest : public SchedulerTest,
                             public ::testing::WithParamInterface<OutcomeCase> {};

// Twelve events make a batch of 10 and a rest of 2, so the size of the second request tells what
// became of the first. If the files were deleted it carries the remaining 2; if they were kept the
// same 10 come again.
TEST_P(SchedulerOutcomeTest, DecidesWhatHappensToTheBatch) {
  storeEvents(12);
  auto sender = std::make_shared<ScriptedSender>(
      std::vector<SendResult>{GetParam().reply, Reply(SendStatus::Success, true)});
  auto scheduler = start(sender);
  ASSERT_TRUE(sender->waitForSends(2));
  // The second send has been seen, but its reply may still be in work; ending the worker settles
  // the pauses compared below.
  scheduler.reset();

  const auto bodies = sender->bodies();
  EXPECT_EQ(EventsIn(bodies[0]), 10u);
  if (GetParam().deleted) {
    EXPECT_EQ(EventsIn(bodies[1]), 2u);
  } else {
    // The bodies can match byte for byte because the clock is fixed: cur_time is the same in both.
    EXPECT_EQ(bodies[1], bodies[0]);
  }
  EXPECT_EQ(waiter->waits(), GetParam().waitsAfterIt);
}

// A 429 without a retry delay, unlike RateLimited. It takes the first backoff step of 1 s.
SendResult HeadersOnly429() { return Reply(SendStatus::TooManyRequests); }

// A refused batch is deleted like an accepted one and causes no pause, so it cannot block the
// events behind it. A Success status without the success flag counts as a failure: the files stay
// and the next try waits 1 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulerOutcomeTest,
    ::testing::Values(
        OutcomeCase{"Accepted", Reply(SendStatus::Success, true), true, {}},
        OutcomeCase{"Refused", Reply(SendStatus::BadRequest), true, {}},
        OutcomeCase{"OkWithoutSuccess", Reply(SendStatus::Success), false, {seconds(1)}},
        OutcomeCase{"RateLimited", RateLimited(seconds(30)), false, {seconds(30)}},
        OutcomeCase{"RateLimitedWithoutHeaders", HeadersOnly429(), false, {seconds(1)}},
        OutcomeCase{"ServerError", Reply(SendStatus::ServerError), false, {seconds(1)}},
        OutcomeCase{"OtherStatus", Reply(SendStatus::UnexpectedStatus), false, {seconds(1)}},
        OutcomeCase{"NoConnection", Reply(SendStatus::ConnectionError), false, {seconds(1)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, BacksOffExponentiallyUpToTwoMinutesAndStartsOverAfterSuccess) {
  storeEvents(12);
  // Nine failures give 1, 2, 4 and so on to 64 s, then 120 s twice, as 128 is capped. The tenth
  // send is accepted and deletes 10 files without a pause. The failure after it waits 1 s again,
  // which shows that the success reset the delay, and the twelfth send takes the last 2 files.
  std::vector<SendResult> script(9, Reply(SendStatus::ConnectionError));
  script.push_back(Reply(SendStatus::Success, true));
  script.push_back(Reply(SendStatus::ServerError));
  script.push_back(Reply(SendStatus::Success, true));
  auto sender = std::make_shared<ScriptedSender>(script);
  auto scheduler = start(sender);
  ASSERT_TRUE(sender->waitForSends(12));
  scheduler.reset();
  EXPECT_EQ(waiter->waits(), (std::vector<seconds>{seconds(1), seconds(2), seconds(4), seconds(8),
                                                   seconds(16), seconds(32), seconds(64),
                                                   seconds(120), seconds(120), seconds(1)}));
  EXPECT_EQ(FileCount(folder), 0u);
}

TEST_F(SchedulerTest, AFailureAfterARateLimitWaitsTwiceItsRetryAfter) {
  storeEvents(1);
  // The server's 30 s replace the current delay, and the next failure doubles that to 60 s instead
  // of starting at 1 s.
  auto sender = std::make_shared<ScriptedSender>(std::vector<SendResult>{
      RateLimited(seconds(30)), Reply(SendStatus::ServerError), Reply(SendStatus::Success, true)});
  auto scheduler = start(sender);
  ASSERT_TRUE(sender->waitForSends(3));
  scheduler.reset();
  EXPECT_EQ(waiter->waits(), (std::vector<seconds>{seconds(30), seconds(60)}));
}

SendResult Failed(SendStatus status, const std::string& failure, bool success = false) {
  // The failure text is what the log line shows between "Statistics not sent: " and "; events
  // kept".
  SendResult result = Reply(status, success);
  result.failure = failure;
  return result;
}

// The lines the sender's failures and recoveries leave in the log, in order.
std::vector<std::string> SendingLines(const Orvane::Test::LogCapture& log) {
  return log.linesContaining("Statistics ");
}

// A run of failed sends logs one WARNING, at its first, with the wait before the next try; the
// send that ends it one INFO. A 429 is the server pacing us: it neither starts nor ends a run.
TEST_F(SchedulerTest, ARunOfFailedSendsLogsOneWarningAndItsEndOneInfo) {
  storeEvents(12);
  // The first 429 sets 30 s, so the 500 that opens the run waits 60 s and logs it. The lost
  // connection waits 120 s silently, the second 429 goes back to 30 s, and the 503 waits 60 s. The
  // accepted send reports 3 failed tries, the two 429s left out. Then a 200 without success opens
  // a second run at 1 s, and the BadRequest ends it: a refusal is an answer that settles the
  // batch.
  auto sender = std::make_shared<ScriptedSender>(std::vector<SendResult>{
      RateLimited(seconds(30)), Failed(SendStatus::ServerError, "HTTP status 500 from S"),
      Failed(SendStatus::ConnectionError, "no reply from S: timed out"), RateLimited(seconds(30)),
      Failed(SendStatus::UnexpectedStatus, "HTTP status 503 from S"),
      Reply(SendStatus::Success, true), Failed(SendStatus::Success, "HTTP status 200 from S"),
      Reply(SendStatus::BadRequest)});
  auto scheduler = start(sender);
  ASSERT_TRUE(sender->waitForSends(8));
  scheduler.reset();
  EXPECT_EQ(SendingLines(log),
            (std::vector<std::string>{
                "W Statistics not sent: HTTP status 500 from S; events kept, next try in 60 s",
                "I Statistics sent again after 3 failed tries",
                "W Statistics not sent: HTTP status 200 from S; events kept, next try in 1 s",
                "I Statistics sent again after 1 failed try"}));
  EXPECT_EQ(waiter->waits(), (std::vector<seconds>{seconds(30), seconds(60), seconds(120),
                                                   seconds(30), seconds(60), seconds(1)}));
  // The accepted send removed the first 10 files and the refused one the last 2.
  EXPECT_EQ(FileCount(folder), 0u);
}

// Against a real server: a 500, a dropped connection and a cut reply are one run of failures.
TEST_F(SchedulerTest, AServerThatFailsAndRecoversLeavesOneWarningAndOneInfo) {
  Orvane::Test::LoopbackHttpServer server;
  server.setReplies("/stat", {Orvane::Test::Reply::text(500, "{}"), Orvane::Test::Reply::drop(),
                              Orvane::Test::Reply::dropMidBody(kAccepted),
                              Orvane::Test::Reply::text(200, kAccepted)});
  const std::string url = server.url("/stat");
  // The address carries a user name and password for this sender, while the expected warning holds
  // the plain url; the check at the end makes sure the password is nowhere in the log.
  auto sender = std::make_shared<Sender>(
      Networking::Url("http://jdoe:S3cret@" + url.substr(std::string("http://").size())),
      std::pair<std::string, std::string>{}, Networking::HttpVersion::Default, nullptr);
  storeEvents(3);
  auto scheduler = start(sender);
  ASSERT_TRUE(server.waitForRequests("/stat", 4, Orvane::Test::kEventuallyDeadline));
  // The server counts a request when it arrives, before the worker has handled the reply. Waiting
  // for the files to go makes sure the accepted reply was acted on before the worker is stopped.
  ASSERT_TRUE(Orvane::Test::Eventually([&] { return FileCount(folder) == 0; }));
  scheduler.reset();
  EXPECT_EQ(SendingLines(log),
            (std::vector<std::string>{"W Statistics not sent: HTTP status 500 from " + url +
                                          "; events kept, next try in 1 s",
                                      "I Statistics sent again after 3 failed tries"}));
  EXPECT_EQ(waiter->waits(), (std::vector<seconds>{seconds(1), seconds(2), seconds(4)}));
  EXPECT_FALSE(log.contains("S3cret"));
}

// The reply turns sending off for the rest of this scheduler's life and makes it give up the lock.
// The batch of 3 is not deleted, and the 5 events put afterwards are written before destruction
// ends, which makes 8 files after a single request.
TEST_F(SchedulerTest, DisabledStopsSendingButNotStoring) {
  storeEvents(3);
  auto sender = std::make_shared<ScriptedSender>(
      std::vector<SendResult>{Reply(SendStatus::Success, false, true)});
  auto scheduler = start(sender);
  ASSERT_TRUE(sender->waitForSends(1));
  for (int i = 0; i < 5; ++i) scheduler->put(SendableEvent("Later", i));
  scheduler.reset();
  EXPECT_EQ(sender->bodies().size(), 1u);
  EXPECT_TRUE(lock->unlocked());
  EXPECT_EQ(FileCount(folder), 8u);
}

TEST_F(SchedulerTest, SendsOnlyWhileHoldingTheLock) {
  storeEvents(1);
  auto countingLock = std::make_shared<CountingLock>();
  auto sender =
      std::make_shared<ScriptedSender>(std::vector<SendResult>{Reply(SendStatus::Success, true)});
  auto scheduler = std::make_unique<Scheduler>(sender, serializer, storage, countingLock, nullptr,
                                               false, kShortPoll, waiter);
  // Three refused attempts mean at least two full cycles without the lock, enough for a wrongly
  // sent batch to show up in bodies.
  ASSERT_TRUE(countingLock->waitForAttempts(3));
  EXPECT_TRUE(sender->bodies().empty());
  countingLock->hold();
  EXPECT_TRUE(sender->waitForSends(1));
}

// Fails the request, during which the lock went to another process.
class LockLosingSender final : public ISender {
 public:
  explicit LockLosingSender(std::shared_ptr<CountingLock> lock) : lock_(std::move(lock)) {}
  SendResult send(const std::string&) override {
    ++sends;
    // Drops the lock from inside the request, after the batch was popped and before the worker
    // sees the reply, so the loss falls at that point in each run and not by chance.
    lock_->lose();
    return Reply(SendStatus::ServerError);
  }
  // Atomic because the worker raises it and the test thread reads it.
  std::atomic<int> sends{0};

 private:
  const std::shared_ptr<CountingLock> lock_;
};

TEST_F(SchedulerTest, ABatchKeptWhenTheLockIsLostIsLeftToTheNewHolder) {
  storeEvents(3);
  auto countingLock = std::make_shared<CountingLock>();
  countingLock->hold();
  auto sender = std::make_shared<LockLosingSender>(countingLock);
  auto scheduler = std::make_unique<Scheduler>(sender, serializer, storage, countingLock, nullptr,
                                               false, kShortPoll, waiter);
  // The first attempt sends; the two after it find the lock gone.
  ASSERT_TRUE(countingLock->waitForAttempts(3));
  // The test plays the new holder. It gets the 3 events back because the failed batch left its
  // files in the store.
  const auto events = storage->pop(Scheduler::kBatchSize);
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->get().size(), 3u);
  scheduler.reset();
  // The batch was waiting for a retry, but without the lock there must be no second request.
  EXPECT_EQ(sender->sends, 1);
}

TEST_F(SchedulerTest, WithSendingOffEveryQueuedEventIsStoredBeforeDestructionEnds) {
  auto sender =
      std::make_shared<ScriptedSender>(std::vector<SendResult>{Reply(SendStatus::Success, true)});
  auto scheduler = start(sender, true);
  // The queue can grow faster than the worker writes files, so destruction has to drain it: 1000
  // events put, 1000 files. The sender would accept a batch and must still see none.
  for (int i = 0; i < 1000; ++i) scheduler->put(SendableEvent("Queued", i));
  scheduler.reset();
  EXPECT_EQ(FileCount(folder), 1000u);
  EXPECT_TRUE(sender->bodies().empty());
}

// A thrower that the sender should never be: the worker survives it, backs off and keeps the files.
class ThrowingSender final : public ISender {
 public:
  SendResult send(const std::string&) override {
    ++calls;
    throw std::runtime_error("network layer broke");
  }
  std::atomic<int> calls{0};
};

// Checks two failures that never become a reply: a sender that throws and a store that cannot be
// popped. Both must take the same backoff path, or the worker would spin at the poll interval.
TEST_F(SchedulerTest, FailuresOutsideTheReplyPauseToo) {
  storeEvents(2);
  auto sender = std::make_shared<ThrowingSender>();
  auto scheduler = start(sender);
  ASSERT_TRUE(log.waitForLine("Scheduler::doWork skipped iteration, error: network layer broke"));
  ASSERT_TRUE(log.waitForLine("TrackException EventRelayException: std::runtime_error"));
  scheduler.reset();
  const auto waits = waiter->waits();
  ASSERT_FALSE(waits.empty());
  // How many cycles ran depends on timing, so the test compares counts: one pause for each
  // throwing call. Both numbers are final since the worker has ended.
  EXPECT_EQ(waits.size(), static_cast<std::size_t>(sender->calls.load()));
  EXPECT_EQ(waits[0], seconds(1));
  EXPECT_EQ(FileCount(folder), 2u);

  // A store folder that cannot be read backs off the same way.
  fs::remove_all(folder);
  // A regular file at the folder's path makes reading the folder fail. The previous scheduler is
  // gone by now, so nothing else uses the path while it is swapped.
  std::ofstream(folder) << "a file where the folder should be";
  // The old waiter still holds the first half's pauses; with a new one the first entry belongs to
  // the failed pop.
  waiter = std::make_shared<RecordingWaiter>();
  scheduler = start(
      std::make_shared<ScriptedSender>(std::vector<SendResult>{Reply(SendStatus::Success, true)}));
  ASSERT_TRUE(log.waitForLine("exception happened inside `m_storage->pop`, retrying"));
  scheduler.reset();
  ASSERT_FALSE(waiter->waits().empty());
  EXPECT_EQ(waiter->waits()[0], seconds(1));
}

// A lock file that cannot be unlocked (fcntl fails).
class UnlockFailingLock final : public IConcurrency {
 public:
  // Grants the lock at once, so the worker gets to send and reaches the unlock that throws.
  bool tryLock() override { return true; }
  void unlock() override { throw std::system_error(std::make_error_code(std::errc::io_error)); }
};

// Giving the lock up after "disabled" comes after the worker's last cycle: what it throws stops at
// the worker thread's top frame, and the process goes on.
TEST_F(SchedulerTest, AFailureAfterTheLastCycleIsReportedAndDoesNotEndTheProcess) {
  storeEvents(1);
  auto sender = std::make_shared<ScriptedSender>(
      std::vector<SendResult>{Reply(SendStatus::Success, false, true)});
  auto scheduler = std::make_unique<Scheduler>(sender, serializer, storage,
                                               std::make_shared<UnlockFailingLock>(), nullptr,
                                               false, kShortPoll, waiter);
  // An exception leaving a thread's top function would call std::terminate, so reaching these
  // lines already shows it was caught. Both are awaited before the reset, which must also work
  // with a worker that has ended by itself.
  ASSERT_TRUE(log.waitForLine("^E The event sender failed: "));
  ASSERT_TRUE(log.waitForLine("^E TrackException std::system_error: "));
  scheduler.reset();
  EXPECT_EQ(sender->bodies().size(), 1u);
}

// A directory watcher that cannot be made, as when the process is out of threads.
class BrokenWatcherFactory final : public Core::IDirectoryWatcherFactory {
 public:
  std::unique_ptr<Core::IDirectoryWatcher> createWatcher(const ioPath&, int,
                                                         std::function<void()>) override {
    // The error std::thread itself throws when the system cannot start another thread.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

TEST_F(SchedulerTest, AWatcherThatCannotBeMadeLeavesPolling) {
  storeEvents(1);
  auto sender =
      std::make_shared<ScriptedSender>(std::vector<SendResult>{Reply(SendStatus::Success, true)});
  // Declared outside the assertion because the macro runs its statement in a block of its own; a
  // scheduler declared there would be destroyed before the checks below.
  std::unique_ptr<Scheduler> scheduler;
  ASSERT_NO_THROW(scheduler = std::make_unique<Scheduler>(sender, serializer, storage, lock,
                                                          std::make_shared<BrokenWatcherFactory>(),
                                                          false, kShortPoll, waiter));
  // Read without waiting, since the attempt to make the watcher belongs to the constructor. The
  // send after it proves that polling alone finds the stored event.
  EXPECT_TRUE(log.contains("Cannot watch the event store, polling it instead"));
  EXPECT_TRUE(sender->waitForSends(1));
}

// Tried with a null sender: the constructor throws std::logic_error, so the mistake surfaces at
// the caller rather than later on the worker thread.
TEST_F(SchedulerTest, NullPartsAreRefused) {
  EXPECT_THROW(Scheduler(nullptr, serializer, storage, lock, nullptr, false, kShortPoll),
               std::logic_error);
}

}  // namespace
}  // namespace Orvane::Tracking::Instant
