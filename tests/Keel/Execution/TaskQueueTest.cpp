/*
 * Runs a priority task queue on one thread and checks the order of execution, the notifications,
 * and what happens on failure and destruction. Tasks go in through addTask or prependTask, and
 * execOne takes one out, runs it and returns whether it found one. Handlers that record their
 * calls are registered by address, so a test can compare the whole history of states with an
 * expected list. That history depends on failed fetches as well as on adds, so the place of each
 * execOne or Drain call in a test matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "Keel/Execution/TaskQueue.h"

namespace Orvane::Core {
namespace {

using State = ITaskQueueEventHandler::State;

ITaskQueue::Priority P(int value) { return ITaskQueue::Priority{value}; }

class RecordingHandler : public ITaskQueueEventHandler {
 public:
  // Keeps repeats as well as the order, so comparing the whole vector also catches a surplus
  // notification.
  void handleChangedState(State state) override { states.push_back(state); }
  std::vector<State> states;
};

// Runs every queued task; returns how many ran.
int Drain(TaskQueue& queue) {
  // Counts the calls that returned true. The last call, which returns false, is itself a failed
  // fetch, so draining also makes a queue that was marked as having tasks report Empty.
  int ran = 0;
  while (queue.execOne()) ++ran;
  return ran;
}

struct Insertion {
  // Chooses prependTask, which puts the task ahead of those waiting at the same priority but not
  // ahead of smaller priorities.
  bool prepend;
  int priority;
  char label;
};

struct OrderCase {
  const char* name;
  std::vector<Insertion> insertions;
  std::string expected;
};

void PrintTo(const OrderCase& value, std::ostream* out) { *out << value.name; }

class TaskQueueOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(TaskQueueOrderTest, RunsSmallestPriorityFirstAndFifoWithin) {
  TaskQueue queue;
  std::string order;
  for (const auto& insertion : GetParam().insertions) {
    // The string grows when a task runs, not when it is queued, so it ends up holding the order of
    // execution.
    auto task = [&order, label = insertion.label] { order += label; };
    if (insertion.prepend) {
      queue.prependTask(task, P(insertion.priority));
    } else {
      queue.addTask(task, P(insertion.priority));
    }
  }
  Drain(queue);
  EXPECT_EQ(order, GetParam().expected);
}

// In PrependGoesAheadOfWaiting, b and c wait at 2, a goes in front of them, and x at 1 still runs
// before all three: "xabc". The names become part of the test names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Orders, TaskQueueOrderTest,
    testing::Values(
        OrderCase{"Priorities", {{false, 3, 'c'}, {false, 1, 'a'}, {false, 2, 'b'}}, "abc"},
        OrderCase{"FifoWithinPriority", {{false, 1, 'a'}, {false, 1, 'b'}, {false, 1, 'c'}}, "abc"},
        OrderCase{"PrependGoesAheadOfWaiting",
                  {{false, 2, 'b'}, {false, 2, 'c'}, {true, 2, 'a'}, {false, 1, 'x'}},
                  "xabc"},
        OrderCase{
            "PrependsRunNewestFirst", {{true, 1, 'c'}, {true, 1, 'b'}, {true, 1, 'a'}}, "abc"},
        OrderCase{"NegativeBeforeZero", {{false, 0, 'b'}, {false, -1, 'a'}}, "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

// The queue reports transitions only: HasTasks on the first add after it was known empty, Empty on
// the first fetch that finds nothing after that.
TEST(TaskQueueEventTest, ReportsTransitionsOnly) {
  TaskQueue queue;
  RecordingHandler handler;
  queue.RegisterEventHandler(&handler);

  EXPECT_FALSE(queue.execOne());
  EXPECT_TRUE(handler.states.empty()) << "a new queue is not marked as having tasks";

  queue.addTask([] {}, P(1));
  queue.addTask([] {}, P(1));
  EXPECT_EQ(handler.states, std::vector<State>{State::HasTasks});

  EXPECT_EQ(Drain(queue), 2);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(handler.states, (std::vector<State>{State::HasTasks, State::Empty}))
      << "taking the last task says nothing; the failed fetch after it says Empty";

  // The queue already counts as empty, so this second failed fetch adds no state; the prepend
  // after it is a transition just as an add would be.
  EXPECT_FALSE(queue.execOne());
  queue.prependTask([] {}, P(0));
  EXPECT_EQ(handler.states, (std::vector<State>{State::HasTasks, State::Empty, State::HasTasks}));
}

TEST(TaskQueueEventTest, AddAfterDrainWithoutFailedFetchSendsNothing) {
  TaskQueue queue;
  RecordingHandler handler;
  queue.RegisterEventHandler(&handler);
  queue.addTask([] {}, P(1));
  // This takes the only task, but no fetch has failed yet, so the queue still counts as having
  // tasks. Drain would send Empty here, and the next add would then send HasTasks again.
  ASSERT_TRUE(queue.execOne());
  queue.addTask([] {}, P(1));
  EXPECT_EQ(handler.states, std::vector<State>{State::HasTasks});
}

TEST(TaskQueueEventTest, RegistrationSendsNothingAndDuplicatesCountOnce) {
  TaskQueue queue;
  // Queued before the handler is registered, so the transition to HasTasks is already over, and
  // the later add is no transition either.
  queue.addTask([] {}, P(1));
  RecordingHandler handler;
  queue.RegisterEventHandler(&handler);
  queue.RegisterEventHandler(&handler);
  queue.addTask([] {}, P(1));
  EXPECT_TRUE(handler.states.empty());

  Drain(queue);
  EXPECT_EQ(handler.states, std::vector<State>{State::Empty});

  // One call undoes both registrations: the add that follows is a real transition after the drain,
  // yet the handler does not hear of it.
  queue.UnregisterEventHandler(&handler);
  queue.addTask([] {}, P(1));
  EXPECT_EQ(handler.states, std::vector<State>{State::Empty});
}

// Appends its place in an array to a shared record, so the record shows the calling order.
class PlacedHandler : public ITaskQueueEventHandler {
 public:
  void handleChangedState(State) override { record->push_back(place); }
  int place = 0;
  // Not owned, and used without a check, so it must be set before the first notification.
  std::vector<int>* record = nullptr;
};

TEST(TaskQueueEventTest, HandlersAreCalledInAscendingAddressOrder) {
  std::vector<int> record;
  std::array<PlacedHandler, 4> handlers;  // ascending addresses, in array order
  for (int i = 0; i < 4; ++i) {
    handlers[i].place = i;
    handlers[i].record = &record;
  }
  TaskQueue queue;
  // Registered out of order, so that the expected 0 to 3 can come neither from the order of
  // registration nor from its reverse.
  for (const int i : {2, 0, 3, 1}) queue.RegisterEventHandler(&handlers[i]);

  queue.addTask([] {}, P(1));
  Drain(queue);
  // The first four entries come from HasTasks on the add, the last four from Empty on Drain's
  // final fetch.
  EXPECT_EQ(record, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3}));
}

TEST(TaskQueueFailureTest, ThrowingTaskLeavesExecOneAndQueueStaysUsable) {
  TaskQueue queue;
  int ran = 0;
  queue.addTask([] { throw std::runtime_error("task failed"); }, P(1));
  queue.addTask([&] { ++ran; }, P(1));
  EXPECT_THROW(queue.execOne(), std::runtime_error);
  // The throwing task has already left the queue, so this call runs the second task instead of
  // throwing again.
  EXPECT_TRUE(queue.execOne());
  EXPECT_FALSE(queue.execOne());
  EXPECT_EQ(ran, 1);
}

TEST(TaskQueueFailureTest, EmptyTaskThrowsBadFunctionCall) {
  TaskQueue queue;
  // An empty function is accepted when queued and fails only when called; it is used up by that
  // call all the same.
  queue.addTask(std::function<void()>(), P(1));
  EXPECT_THROW(queue.execOne(), std::bad_function_call);
  EXPECT_FALSE(queue.execOne());
}

TEST(TaskQueueFailureTest, RunningTaskMayQueueMoreWork) {
  TaskQueue queue;
  std::string order;
  queue.addTask(
      [&] {
        order += 'a';
        // Queued while execOne is still running the outer task; Drain picks it up with its next
        // fetch, hence the count of 2.
        queue.addTask([&] { order += 'b'; }, P(1));
      },
      P(1));
  EXPECT_EQ(Drain(queue), 2);
  EXPECT_EQ(order, "ab");
}

TEST(TaskQueueLifetimeTest, DestroyingRunsNoWaitingTaskAndCallsNoHandler) {
  int ran = 0;
  RecordingHandler handler;
  {
    TaskQueue queue;
    queue.addTask([&] { ++ran; }, P(1));
    // Registered after the first add, so the second add is no transition, and a recorded state
    // could only come from the queue's destruction at the end of this block.
    queue.RegisterEventHandler(&handler);
    queue.addTask([&] { ++ran; }, P(2));
  }
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(handler.states.empty());
}

}  // namespace
}  // namespace Orvane::Core
