#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "src/splash/MainThread.h"
#include "tests/support/Eventually.h"

namespace Orvane {
namespace {

// The main thread of these tests is the test's own thread; workers are joined before each check.
class MainThreadTest : public ::testing::Test {
 protected:
  // Runs the loop until `work` (on a worker) has finished and asked the loop to stop.
  void RunWhile(const std::function<void()>& work) {
    std::thread worker([&] {
      work();
      dispatcher_.RequestStop();
    });
    dispatcher_.RunLoop();
    worker.join();
  }

  MainThread dispatcher_;
  const std::thread::id mainId_ = std::this_thread::get_id();
};

TEST_F(MainThreadTest, CallFromWorkerRunsOnMainAndWaitsForIt) {
  std::thread::id ranOn;
  int result = 0;
  bool returned = false;
  RunWhile([&] {
    returned = dispatcher_.RunSync([&] {
      ranOn = std::this_thread::get_id();
      result = 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(dispatcher_.IsMainThread());
  });
  EXPECT_TRUE(returned);
  EXPECT_EQ(ranOn, mainId_);
}

TEST_F(MainThreadTest, CallOnMainRunsInsideTheCall) {
  bool ran = false;
  EXPECT_TRUE(dispatcher_.RunSync([&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(dispatcher_.IsMainThread());
}

TEST_F(MainThreadTest, CallsQueuedBeforeTheLoopRunWhenItStarts) {
  std::atomic<bool> ran = false;
  std::thread early([&] { EXPECT_TRUE(dispatcher_.RunSync([&] { ran = true; })); });
  RunWhile([&] { early.join(); });
  EXPECT_TRUE(ran);
}

TEST_F(MainThreadTest, PostDoesNotWait) {
  std::vector<int> order;
  RunWhile([&] {
    dispatcher_.Post([&] { order.push_back(1); });
    dispatcher_.RunSync([&] { order.push_back(2); });
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// Once the loop is over nobody may wait for it again: a waiting caller would hang the process.
TEST_F(MainThreadTest, CallsAfterTheLoopEndedReturnAtOnce) {
  RunWhile([] {});
  bool ran = false;
  std::thread late([&] {
    EXPECT_FALSE(dispatcher_.RunSync([&] { ran = true; }));
    dispatcher_.Post([&] { ran = true; });
    dispatcher_.RequestStop();
  });
  late.join();
  EXPECT_FALSE(ran);
}

// A toolkit loop may end on its own, or throw, while a caller waits for a task it never ran: the
// caller is released with false instead of waiting forever (the main thread may then wait for it).
TEST(MainThreadLoopTest, WaitersAreReleasedWhenTheLoopEndsFirstOrThrows) {
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "throws" : "ends");
    std::mutex mutex;
    std::condition_variable wakeCalled;
    bool woken = false;
    std::thread caller;
    std::promise<bool> released;
    auto result = released.get_future();
    bool ran = false;
    int runs = 0;
    MainThread::Loop loop;
    loop.exit = [] {};
    loop.wake = [&](const IMainThread::Task&) {
      std::lock_guard lock(mutex);
      woken = true;
      wakeCalled.notify_all();
    };
    MainThread* dispatcher = nullptr;
    // Starts the caller once the loop runs, then ends as soon as the caller's task is queued. A
    // second run only drains the queue, for a caller that the first one left waiting.
    loop.run = [&] {
      if (runs++ > 0) return;
      caller = std::thread([&] { released.set_value(dispatcher->RunSync([&] { ran = true; })); });
      std::unique_lock lock(mutex);
      wakeCalled.wait(lock, [&] { return woken; });
      if (throws) throw std::runtime_error("toolkit loop failed");
    };
    MainThread owner(std::move(loop));
    dispatcher = &owner;
    if (throws) {
      EXPECT_THROW(owner.RunLoop(), std::runtime_error);
    } else {
      owner.RunLoop();
    }
    if (result.wait_for(Orvane::Test::kEventuallyDeadline) != std::future_status::ready) {
      ADD_FAILURE() << "the caller still waits for a loop that has ended";
      owner.RunLoop();
    }
    caller.join();
    EXPECT_FALSE(result.get());
    EXPECT_FALSE(ran);
  }
}

TEST_F(MainThreadTest, StopBeforeTheLoopMakesItReturnAtOnce) {
  std::thread stopper([&] { dispatcher_.RequestStop(); });
  stopper.join();
  dispatcher_.RunLoop();
  std::thread late([&] { EXPECT_FALSE(dispatcher_.RunSync([] {})); });
  late.join();
}

TEST_F(MainThreadTest, FailuresGoToTheHandlerOnMain) {
  std::vector<std::string> failures;
  std::vector<std::thread::id> threads;
  dispatcher_.SetFailureHandler([&](std::exception_ptr failure) {
    threads.push_back(std::this_thread::get_id());
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      failures.push_back(e.what());
    } catch (...) {
      failures.push_back("other");
    }
  });
  EXPECT_FALSE(dispatcher_.RunSync([] { throw std::runtime_error("inline"); }));
  RunWhile([&] {
    EXPECT_FALSE(dispatcher_.RunSync([] { throw std::runtime_error("queued"); }));
    EXPECT_FALSE(dispatcher_.RunSync([] { throw 7; }));
    EXPECT_TRUE(dispatcher_.RunSync([] {}));
  });
  EXPECT_EQ(failures, (std::vector<std::string>{"inline", "queued", "other"}));
  for (auto id : threads) EXPECT_EQ(id, mainId_);
}

// Many threads at once: each call's own task and result, none lost, none run twice.
TEST_F(MainThreadTest, ConcurrentCallersEachGetTheirOwnTask) {
  constexpr int kThreads = 8;
  constexpr int kCalls = 200;
  std::vector<int> counts(kThreads, 0);
  RunWhile([&] {
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
      callers.emplace_back([&, t] {
        for (int i = 0; i < kCalls; ++i) EXPECT_TRUE(dispatcher_.RunSync([&, t] { ++counts[t]; }));
      });
    }
    for (auto& caller : callers) caller.join();
  });
  EXPECT_EQ(counts, std::vector<int>(kThreads, kCalls));
}

}  // namespace
}  // namespace Orvane
