#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "App/AssetFetchManager/Impl/TaskQueueWatcher.h"
#include "Keel/Execution/TaskQueue.h"

namespace Orvane::Core {
namespace {

using namespace std::chrono_literals;
using State = ITaskQueueEventHandler::State;

// Far beyond any test's run time: a wait that is not ended otherwise hangs the test.
constexpr std::chrono::milliseconds kForever = std::chrono::hours(1);

class TaskQueueWatcherTest : public ::testing::Test {
 protected:
  void addTask() {
    queue.addTask([] {}, ITaskQueue::Priority{1});
  }

  TaskQueue queue;
  std::shared_ptr<App::WakeSignal> signal = std::make_shared<App::WakeSignal>();
  TaskQueueWatcher watcher{queue, signal};
};

// The arrival may come before the waiting thread is asleep or after: counted from the moment the
// caller decided to wait, both end the wait.
TEST_F(TaskQueueWatcherTest, WorkArrivingEndsTheWaitAndWakesTheSignal) {
  const std::uint64_t generation = signal->generation();
  const std::uint64_t arrivals = watcher.timesHeard(State::HasTasks);
  std::thread adder([this] { addTask(); });
  watcher.waitForState(State::HasTasks, kForever, arrivals);
  adder.join();
  EXPECT_EQ(watcher.timesHeard(State::HasTasks), arrivals + 1);
  EXPECT_EQ(signal->generation(), generation + 1);

  ASSERT_TRUE(queue.execOne());
  ASSERT_FALSE(queue.execOne());
  EXPECT_EQ(watcher.timesHeard(State::Empty), 1u);
  EXPECT_EQ(signal->generation(), generation + 1);  // only work wakes the signal
}

TEST_F(TaskQueueWatcherTest, WorkAlreadyWaitingDoesNotEndTheWait) {
  addTask();
  const std::uint64_t arrivals = watcher.timesHeard(State::HasTasks);
  const auto start = std::chrono::steady_clock::now();
  watcher.waitForState(State::HasTasks, 100ms, arrivals);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

TEST_F(TaskQueueWatcherTest, DeactivatingEndsAWaitWithoutLimitNowAndLater) {
  const std::uint64_t arrivals = watcher.timesHeard(State::HasTasks);
  std::thread stopper([this] { watcher.deactivate(); });
  watcher.waitForState(State::HasTasks, 0ms, arrivals);
  stopper.join();
  watcher.waitForState(State::HasTasks, kForever, arrivals);
}

}  // namespace
}  // namespace Orvane::Core
