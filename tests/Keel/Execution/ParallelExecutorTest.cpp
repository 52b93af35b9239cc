#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Keel/Execution/ParallelExecutor.h"
#include "Keel/Execution/TaskQueue.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProcStat.h"

namespace Orvane::Core {
namespace {

using Test::Eventually;
using Test::SchedulerState;
using testing::StartsWith;

ITaskQueue::Priority P(int value) { return ITaskQueue::Priority{value}; }

// A count that threads raise and others wait for.
class Counter {
 public:
  void raise() {
    value_.change([](int& value) { ++value; });
  }
  bool waitFor(int target) {
    return value_.waitUntil([&](int value) { return value >= target; });
  }

 private:
  Test::Watched<int> value_;
};

// A real queue that also records who is registered and can run a hook right after the next fetch
// that found nothing, before the worker that made it gets to decide whether to wait.
class ProbeQueue : public ITaskQueue {
 public:
  void RegisterEventHandler(ITaskQueueEventHandler* handler) override {
    {
      std::lock_guard lock(mutex_);
      registered_.insert(handler);
    }
    inner_.RegisterEventHandler(handler);
  }

  void UnregisterEventHandler(ITaskQueueEventHandler* handler) override {
    {
      std::lock_guard lock(mutex_);
      registered_.erase(handler);
    }
    inner_.UnregisterEventHandler(handler);
  }

  bool execOne() override {
    if (inner_.execOne()) return true;
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      hook = std::exchange(afterEmptyFetch_, nullptr);
    }
    if (hook) hook();
    return false;
  }

  void addTask(std::function<void()> task, Priority priority) override {
    inner_.addTask(std::move(task), priority);
  }

  void prependTask(std::function<void()> task, Priority priority) override {
    inner_.prependTask(std::move(task), priority);
  }

  void afterNextEmptyFetch(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    afterEmptyFetch_ = std::move(hook);
  }

  bool anyoneRegistered() {
    std::lock_guard lock(mutex_);
    return !registered_.empty();
  }

 private:
  TaskQueue inner_;
  std::mutex mutex_;
  std::set<ITaskQueueEventHandler*> registered_;
  std::function<void()> afterEmptyFetch_;
};

struct RunCase {
  unsigned long threads;
  int tasks;
  bool ranSomething;
  int left;
};

void PrintTo(const RunCase& value, std::ostream* out) {
  *out << value.threads << " threads, " << value.tasks << " tasks -> "
       << (value.ranSomething ? "ran" : "idle") << ", " << value.left << " left";
}

class ParallelExecutorRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(ParallelExecutorRunTest, DrainsTheQueueOnItsWorkers) {
  const RunCase& c = GetParam();
  TaskQueue queue;
  std::atomic<int> ran{0};
  for (int i = 0; i < c.tasks; ++i) queue.addTask([&] { ++ran; }, P(i % 4));
  ParallelExecutor executor(c.threads);

  EXPECT_EQ(executor.execQueue(queue), c.ranSomething);
  EXPECT_EQ(ran, c.tasks - c.left);
  int left = 0;
  while (queue.execOne()) ++left;
  EXPECT_EQ(left, c.left);
}

INSTANTIATE_TEST_SUITE_P(Runs, ParallelExecutorRunTest,
                         testing::Values(RunCase{0, 3, false, 3}, RunCase{1, 0, false, 0},
                                         RunCase{1, 5, true, 0}, RunCase{4, 200, true, 0}));

TEST(ParallelExecutorOrderTest, OneWorkerRunsInPriorityOrder) {
  TaskQueue queue;
  std::string order;
  queue.addTask([&] { order += 'c'; }, P(3));
  queue.addTask([&] { order += 'a'; }, P(-1));
  queue.addTask([&] { order += 'b'; }, P(2));
  ParallelExecutor executor(1);
  EXPECT_TRUE(executor.execQueue(queue));
  EXPECT_EQ(order, "abc");
}

// Both queued tasks wait for each other, so they can only finish if an idle worker woke up.
TEST(ParallelExecutorWakeTest, TasksQueuedByARunningTaskWakeTheIdleWorker) {
  ProbeQueue queue;
  Counter idle;
  Counter arrived;
  std::atomic<int> met{0};
  auto meet = [&] {
    arrived.raise();
    if (arrived.waitFor(2)) ++met;
  };
  queue.afterNextEmptyFetch([&] { idle.raise(); });
  queue.addTask(
      [&] {
        ASSERT_TRUE(idle.waitFor(1));
        queue.addTask(meet, P(1));
        queue.addTask(meet, P(1));
      },
      P(1));
  ParallelExecutor executor(2);

  EXPECT_TRUE(executor.execQueue(queue));
  EXPECT_EQ(met, 2);
}

// A task that arrives between a worker's failed fetch and its decision to wait must still wake it,
// even though the queue will send no further HasTasks for it.
TEST(ParallelExecutorWakeTest, TaskAddedRightAfterAFailedFetchIsNotSleptOn) {
  ProbeQueue queue;
  Counter lateTaskRan;
  std::atomic<bool> ranBesideBlockedTask{false};
  queue.addTask([&] { ranBesideBlockedTask = lateTaskRan.waitFor(1); }, P(1));
  queue.afterNextEmptyFetch([&] { queue.addTask([&] { lateTaskRan.raise(); }, P(1)); });
  ParallelExecutor executor(2);

  EXPECT_TRUE(executor.execQueue(queue));
  EXPECT_TRUE(ranBesideBlockedTask);
}

// The only worker goes idle just after the task arrives, which ends the run: the task is left for
// the next run, which every worker starts together.
TEST(ParallelExecutorWakeTest, TaskAddedAsTheLastWorkerGoesIdleWaitsForTheNextRun) {
  ProbeQueue queue;
  bool ran = false;
  queue.afterNextEmptyFetch([&] { queue.addTask([&] { ran = true; }, P(1)); });
  ParallelExecutor executor(1);

  EXPECT_FALSE(executor.execQueue(queue));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(executor.execQueue(queue));
  EXPECT_TRUE(ran);
}

enum class Stop { ByAbort, ByDestruction };

void PrintTo(Stop value, std::ostream* out) {
  *out << (value == Stop::ByAbort ? "Abort" : "Destruction");
}

class ParallelExecutorStopTest : public testing::TestWithParam<Stop> {};

// Destroying the executor does what abort does: both wait for the running task, then run nothing.
TEST_P(ParallelExecutorStopTest, WaitsForTheRunningTaskAndRunsNothingMore) {
  TaskQueue queue;
  Counter started;
  Counter release;
  Counter workersLeft;
  std::atomic<bool> longTaskDone{false};
  std::atomic<int> laterRan{0};
  queue.addTask(
      [&] {
        started.raise();
        release.waitFor(1);
        longTaskDone = true;
      },
      P(1));
  auto executor = std::make_unique<ParallelExecutor>(2, [&](std::function<void()> body) {
    return std::thread([&workersLeft, body = std::move(body)] {
      body();
      workersLeft.raise();
    });
  });
  ParallelExecutor* running = executor.get();

  auto run = std::async(std::launch::async, [&] { return running->execQueue(queue); });
  ASSERT_TRUE(started.waitFor(1));
  auto stopping = std::async(std::launch::async, [&] {
    if (GetParam() == Stop::ByAbort) {
      executor->abort();
    } else {
      executor.reset();
    }
    return longTaskDone.load();
  });
  // The idle worker leaves while the other is busy only once it has seen the stop.
  ASSERT_TRUE(workersLeft.waitFor(1));
  queue.addTask([&] { ++laterRan; }, P(0));
  release.raise();

  EXPECT_TRUE(stopping.get()) << "the stop returned while a task was still running";
  EXPECT_TRUE(run.get());
  if (executor) {
    EXPECT_FALSE(executor->execQueue(queue));
  }
  EXPECT_EQ(laterRan, 0);
  EXPECT_TRUE(queue.execOne()) << "a stopped executor leaves queued tasks in the queue";
}

INSTANTIATE_TEST_SUITE_P(Stops, ParallelExecutorStopTest,
                         testing::Values(Stop::ByAbort, Stop::ByDestruction),
                         [](const auto& info) { return testing::PrintToString(info.param); });

TEST(ParallelExecutorStartFailureTest, StopsStartedWorkersUnregistersAndRethrows) {
  ProbeQueue queue;
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i) queue.addTask([&] { ++ran; }, P(1));
  std::atomic<bool> failing{true};
  int starts = 0;
  ParallelExecutor executor(4, [&](std::function<void()> body) {
    if (failing && ++starts == 3) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::thread(std::move(body));
  });

  try {
    executor.execQueue(queue);
    ADD_FAILURE() << "a worker that cannot start must fail the run";
  } catch (const std::system_error& e) {
    EXPECT_THAT(e.what(), StartsWith("thread constructor failed"));
    EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again);
  }
  EXPECT_FALSE(queue.anyoneRegistered());

  // The next run reuses the same thread slots, which must have been joined.
  failing = false;
  queue.addTask([&] { ++ran; }, P(1));
  EXPECT_TRUE(executor.execQueue(queue));
  EXPECT_EQ(ran, 6);
  EXPECT_FALSE(queue.anyoneRegistered());
}

TEST(ParallelExecutorFailureTest, ThrowingTasksAreLoggedAndTheRunGoesOn) {
  Orvane::Test::LogCapture log;
  TaskQueue queue;
  std::atomic<int> ran{0};
  queue.addTask([] { throw std::runtime_error("disk vanished"); }, P(1));
  queue.addTask([] { throw 42; }, P(1));
  queue.addTask(std::function<void()>(), P(1));
  for (int i = 0; i < 10; ++i) queue.addTask([&] { ++ran; }, P(2));
  ParallelExecutor executor(2);

  EXPECT_TRUE(executor.execQueue(queue));
  EXPECT_EQ(ran, 10);
  for (const char* report : {"disk vanished", "bad_function_call", "not a std::exception"}) {
    const auto lines = log.linesContaining(report);
    ASSERT_EQ(lines.size(), 1u) << report << " is logged once";
    EXPECT_THAT(lines.front(), StartsWith("E "));
  }
}

// A second execQueue waits for the first run to end before it touches its queue: while the first
// run's task holds on, the second caller falls asleep without having registered with its queue.
TEST(ParallelExecutorConcurrencyTest, TwoRunsOnOneExecutorAreSerialised) {
  ParallelExecutor executor(1);
  TaskQueue first;
  ProbeQueue second;
  std::atomic<pid_t> secondCaller{0};
  std::atomic<bool> secondStarted{false};
  bool secondWaited = false;
  Counter firstStarted;
  first.addTask(
      [&] {
        firstStarted.raise();
        Eventually([&] { return secondCaller != 0 && SchedulerState(secondCaller) == 'S'; });
        secondWaited = !second.anyoneRegistered() && !secondStarted;
      },
      P(1));
  second.addTask([&] { secondStarted = true; }, P(1));

  auto firstRun = std::async(std::launch::async, [&] { return executor.execQueue(first); });
  ASSERT_TRUE(firstStarted.waitFor(1));
  auto secondRun = std::async(std::launch::async, [&] {
    secondCaller = static_cast<pid_t>(::syscall(SYS_gettid));
    return executor.execQueue(second);
  });
  EXPECT_TRUE(firstRun.get());
  EXPECT_TRUE(secondRun.get());
  EXPECT_TRUE(secondWaited) << "the second run began while the first was still running";
  EXPECT_TRUE(secondStarted);
}

TEST(ParallelExecutorConcurrencyTest, EveryTaskFromManyProducersRunsExactlyOnce) {
  constexpr int kProducers = 8;
  constexpr int kTasksEach = 5000;
  TaskQueue queue;
  std::vector<std::atomic<int>> runs(kProducers * kTasksEach);
  std::atomic<int> producersDone{0};
  ParallelExecutor executor(4);

  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kTasksEach; ++i) {
        const int id = p * kTasksEach + i;
        queue.addTask([&runs, id] { runs[id].fetch_add(1); }, P(i % 3));
      }
      ++producersDone;
    });
  }
  // Tasks added after a run's last worker went idle wait for the next run.
  while (producersDone < kProducers) executor.execQueue(queue);
  for (auto& producer : producers) producer.join();
  executor.execQueue(queue);

  int wrong = 0;
  for (const auto& count : runs) wrong += count != 1;
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace Orvane::Core
