/*
 * Checks the order in which EventHandlerList calls its handlers and what happens when a handler
 * changes the list, throws or notifies again. Recorders append their name and the value to one
 * shared string, so a single comparison shows who was called, with what and in which order. Notify
 * is the path by which the tests send a value to the handlers.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/base/EventHandlerList.h"

namespace Orvane::Core {
namespace {

struct IObserver {
  virtual ~IObserver() = default;
  virtual void OnEvent(int value) = 0;
};

using List = EventHandlerList<IObserver, SyncExecutePolicy>;

// The entry is logged before the action runs, so a handler that throws or notifies again has
// already left its mark. The log must outlive the recorder, which holds a plain pointer to it.
struct Recorder : IObserver {
  Recorder(std::string name, std::string* log) : name(std::move(name)), log(log) {}
  void OnEvent(int value) override {
    *log += name + std::to_string(value);
    if (action) action();
  }
  std::string name;
  std::string* log;
  std::function<void()> action;
};

void Notify(List& list, int value) {
  // The placeholder takes the handler that the list passes in, while the value is bound
  // beforehand.
  list.PerformForEachEventHandler(std::bind(&IObserver::OnEvent, std::placeholders::_1, value));
}

TEST(EventHandlerList, KeepsRegistrationOrderWithoutDuplicatesOrNulls) {
  std::string log;
  Recorder a("a", &log), b("b", &log), c("c", &log);
  List list;
  Notify(list, 0);
  EXPECT_EQ(log, "");
  list.RegisterEventHandler(&a);
  list.RegisterEventHandler(&b);
  // The second registration of a is ignored: it neither adds a call nor moves a behind b.
  list.RegisterEventHandler(&a);
  list.RegisterEventHandler(nullptr);
  list.RegisterEventHandler(&c);
  Notify(list, 1);
  EXPECT_EQ(log, "a1b1c1");
  list.UnregisterEventHandler(&b);
  list.UnregisterEventHandler(nullptr);
  Notify(list, 2);
  EXPECT_EQ(log, "a1b1c1a2c2");
  list.UnregisterEventHandler(&a);
  list.UnregisterEventHandler(&c);
  Notify(list, 3);
  EXPECT_EQ(log, "a1b1c1a2c2");
}

TEST(EventHandlerList, ChangesFromInsideAHandlerTakeEffectWithTheNextNotification) {
  std::string log;
  Recorder self("s", &log), added("n", &log);
  List list;
  // The handler removes itself and adds another while the list is being walked. The running
  // notification must not reach the new handler, hence "s1" first and "n2" only from the second
  // one.
  self.action = [&] {
    list.UnregisterEventHandler(&self);
    list.RegisterEventHandler(&added);
  };
  list.RegisterEventHandler(&self);
  Notify(list, 1);
  EXPECT_EQ(log, "s1");
  Notify(list, 2);
  EXPECT_EQ(log, "s1n2");
}

TEST(EventHandlerList, HandlerExceptionStopsTheNotificationAndReachesTheCaller) {
  std::string log;
  Recorder thrower("t", &log), after("a", &log);
  thrower.action = [] { throw std::runtime_error("handler failed"); };
  List list;
  list.RegisterEventHandler(&thrower);
  list.RegisterEventHandler(&after);
  EXPECT_THROW(Notify(list, 1), std::runtime_error);
  EXPECT_EQ(log, "t1");
  // Without this the second notification would throw as well, this time out of the thread's
  // function, and end the process.
  thrower.action = nullptr;
  // Another thread can notify only when the thrower's thread released the execution lock (it is
  // recursive, so this thread could notify even with the lock leaked).
  std::thread([&] { Notify(list, 2); }).join();
  EXPECT_EQ(log, "t1t2a2");
}

TEST(EventHandlerList, NestedNotificationOnTheSameThreadRunsCompletely) {
  std::string log;
  Recorder outer("o", &log), second("x", &log);
  List list;
  bool nested = false;
  outer.action = [&] {
    // The flag stops the recursion after one level, as the nested notification calls this same
    // handler again.
    if (!nested) {
      nested = true;
      Notify(list, 9);
    }
  };
  list.RegisterEventHandler(&outer);
  list.RegisterEventHandler(&second);
  Notify(list, 1);
  // The nested round runs to its end (o9, x9) before the outer one goes on to its second handler
  // (x1).
  EXPECT_EQ(log, "o1o9x9x1");
}

}  // namespace
}  // namespace Orvane::Core
