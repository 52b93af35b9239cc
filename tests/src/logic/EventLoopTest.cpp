/*
 * Drives one event loop and reads the outcome back from a journal that the handlers write to. A
 * test registers handlers, posts events, then runs the loop on the fixture's consumer thread or on
 * its own thread. Posting before the consumer starts makes the order certain, while posting
 * afterwards exercises the hand-over between threads. TearDown stops the loop and joins the
 * consumer, so handlers that capture the fixture are finished before it is destroyed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "src/logic/logic/EventLoop.h"
#include "src/logic/logic/Events.h"
#include "tests/support/Eventually.h"
#include "tests/support/Journal.h"
#include "tests/support/ProcStat.h"

namespace Orvane {
namespace {

using Test::Eventually;
using Test::Journal;
using Test::kEventuallyDeadline;
using Test::SchedulerState;

struct Tagged {
  std::string text;
};

class EventLoopTest : public ::testing::Test {
 protected:
  void StartConsumer() {
    consumer_ = std::thread([this] { loop_.run(); });
  }
  // The stop has to come first, since the join would otherwise wait for a run() that has no reason
  // to return. Tests that run the loop themselves or have already joined leave nothing joinable
  // here.
  void TearDown() override {
    loop_.stop();
    if (consumer_.joinable()) {
      consumer_.join();
    }
  }

  EventLoop loop_;
  Journal journal_;
  std::thread consumer_;
};

TEST_F(EventLoopTest, HandlesEventsFromSeveralThreadsInPostingOrder) {
  loop_.on<Tagged>([this](const Tagged& e) { journal_.Add(e.text); });
  std::thread first([this] { loop_.postEvent<Tagged>("A"); });
  // Each producer is joined before the next one starts, which fixes the posting order as A, B, C
  // although three threads post.
  first.join();
  std::thread second([this] { loop_.postEvent<Tagged>("B"); });
  second.join();
  std::thread third([this] { loop_.postEvent<Tagged>("C"); });
  third.join();
  StartConsumer();
  ASSERT_TRUE(journal_.WaitForEntries(3));
  EXPECT_EQ(journal_.Entries(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(EventLoopTest, HandlesOneEventAtATimeOnTheConsumerThread) {
  std::atomic<int> inside{0};
  std::atomic<int> overlap{0};
  std::thread::id handlerThread;
  loop_.on<Tagged>([&](const Tagged& e) {
    // fetch_add returns the old value, so anything but 0 means that another handler call has not
    // yet reached its fetch_sub.
    if (inside.fetch_add(1) != 0) {
      overlap++;
    }
    handlerThread = std::this_thread::get_id();
    std::this_thread::yield();
    inside.fetch_sub(1);
    // Written last, so once 800 entries (4 producers times 200 events) are there, each call has
    // already set handlerThread and left the counted section.
    journal_.Add(e.text);
  });
  StartConsumer();
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([this, p] {
      for (int i = 0; i < 200; ++i) {
        loop_.postEvent<Tagged>(std::to_string(p));
      }
    });
  }
  // Joined ahead of the assertion, because an early return would destroy joinable threads and
  // terminate the program.
  for (auto& t : producers) {
    t.join();
  }
  ASSERT_TRUE(journal_.WaitForEntries(800));
  EXPECT_EQ(overlap.load(), 0);
  EXPECT_EQ(handlerThread, consumer_.get_id());
}

TEST_F(EventLoopTest, EventPostedBeforeStopByAHandlerIsNeverHandled) {
  loop_.on<Tagged>([this](const Tagged& e) {
    journal_.Add(e.text);
    if (e.text == "first") {
      loop_.postEvent<Tagged>("posted by handler");
      loop_.stop();
    }
  });
  loop_.postEvent<Tagged>("first");
  loop_.postEvent<Tagged>("queued before");
  // Runs on the test's own thread, so the journal is complete once it returns; both events behind
  // the first are discarded.
  loop_.run();
  EXPECT_EQ(journal_.Entries(), (std::vector<std::string>{"first"}));
}

// stop() comes only once the consumer sleeps in its wait for events, so it must wake it.
TEST_F(EventLoopTest, StopWakesASleepingLoop) {
  // Shared with the thread, which may outlive this body when an assertion ends it early.
  auto consumer = std::make_shared<std::atomic<pid_t>>(0);
  loop_.on<Tagged>([consumer](const Tagged&) { *consumer = ::gettid(); });
  auto ran = std::make_shared<std::promise<void>>();
  auto ended = ran->get_future();
  // Started by hand instead of through StartConsumer, as the promise must be fulfilled right after
  // run() returns.
  consumer_ = std::thread([this, ran] {
    loop_.run();
    ran->set_value();
  });
  loop_.postEvent<Tagged>("which thread consumes");
  ASSERT_TRUE(Eventually([&] { return *consumer != 0; }));
  // Past its one event the consumer has nothing to do but wait: asleep is asleep in that wait.
  ASSERT_TRUE(Eventually([&] { return SchedulerState(*consumer) == 'S'; }));

  loop_.stop();
  // A bounded wait turns a loop that stays asleep into a failed check instead of a join that
  // hangs.
  const bool woke = ended.wait_for(kEventuallyDeadline) == std::future_status::ready;
  EXPECT_TRUE(woke) << "stop() left the consumer asleep";
  if (!woke) loop_.postEvent<Tagged>("a wake-up, so that the thread can be joined");
  consumer_.join();
}

TEST_F(EventLoopTest, DropsUnknownTypesAndCallsHandlersInRegistrationOrder) {
  loop_.on<Tagged>([this](const Tagged& e) { journal_.Add("one " + e.text); });
  loop_.on<Tagged>([this](const Tagged& e) { journal_.Add("two " + e.text); });
  loop_.postEvent<int>(5);
  loop_.postEvent<Tagged>("x");
  StartConsumer();
  ASSERT_TRUE(journal_.WaitForEntries(2));
  EXPECT_EQ(journal_.Entries(), (std::vector<std::string>{"one x", "two x"}));
}

TEST_F(EventLoopTest, AThrowingHandlerDoesNotEndTheLoop) {
  // Throws ahead of the second handler, which must still receive "bad"; the int handler throws a
  // value that is no std::exception.
  loop_.on<Tagged>([](const Tagged& e) {
    if (e.text == "bad") {
      throw std::runtime_error("handler failed");
    }
  });
  loop_.on<Tagged>([this](const Tagged& e) { journal_.Add(e.text); });
  loop_.on<int>([](int) { throw 42; });
  StartConsumer();
  loop_.postEvent<Tagged>("bad");
  loop_.postEvent<int>(1);
  loop_.postEvent<Tagged>("good");
  ASSERT_TRUE(journal_.WaitForEntries(2));
  EXPECT_EQ(journal_.Entries(), (std::vector<std::string>{"bad", "good"}));
}

TEST_F(EventLoopTest, CarriesDownloadItemsAndStates) {
  loop_.on<FinishDownload>(
      [this](const FinishDownload& e) { journal_.Add(e.item.id + " " + e.item.url); });
  loop_.on<StateChanged>(
      [this](const StateChanged& e) { journal_.Add(std::to_string(static_cast<int>(e.state))); });
  loop_.on<RetryPressed>([this](const RetryPressed&) { journal_.Add("retry"); });
  DownloadItem item{DownloadType::CONFIG, "config", "http://127.0.0.1/c.json", {}, false};
  loop_.postEvent<FinishDownload>(item);
  // The handler writes the state as its number, and EXIT gives the 3 expected below.
  loop_.postEvent<StateChanged>(State::EXIT);
  loop_.postEvent<RetryPressed>();
  StartConsumer();
  ASSERT_TRUE(journal_.WaitForEntries(3));
  EXPECT_EQ(journal_.Entries(),
            (std::vector<std::string>{"config http://127.0.0.1/c.json", "3", "retry"}));
}

}  // namespace
}  // namespace Orvane
