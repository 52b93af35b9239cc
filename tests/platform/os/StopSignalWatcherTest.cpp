/*
 * Raises real stop signals in the test process and checks what StopSignalWatcher passes to its
 * handler and leaves behind. The handlers fulfil a promise, on which the test waits up to a
 * deadline. The watcher lives in an inner scope, so the recorded calls, the signal's disposition
 * and the log are checked only once it is destroyed.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/StopSignalWatcher.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"

namespace Orvane::Core {
namespace {

using Test::kEventuallyDeadline;

TEST(StopSignalWatcherTest, FirstStopSignalIsReportedOnceAndDispositionsComeBack) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    std::promise<int> first;
    auto reported = first.get_future();
    std::vector<int> calls;
    {
      StopSignalWatcher watcher([&](int number) {
        calls.push_back(number);
        // A second set_value would throw; a repeated report shows up in `calls` instead.
        if (calls.size() == 1) first.set_value(number);
      });
      ASSERT_EQ(std::raise(signal), 0);
      ASSERT_EQ(reported.wait_for(kEventuallyDeadline), std::future_status::ready) << signal;
      // Later stop signals are absorbed: the process lives on and nothing more is reported.
      ASSERT_EQ(std::raise(SIGTERM), 0);
      ASSERT_EQ(std::raise(signal), 0);
    }
    // For SIGINT the signals raised are SIGINT, SIGTERM, SIGINT, and only the first may be
    // recorded.
    EXPECT_EQ(calls, std::vector<int>{signal});
    struct sigaction restored {};
    // With no new action given, sigaction only reads the current one.
    ASSERT_EQ(sigaction(signal, nullptr, &restored), 0);
    EXPECT_EQ(restored.sa_handler, SIG_DFL) << signal;
  }
}

// Whatever the handler throws stops at the watcher thread's top frame: logged, reported, and the
// process goes on.
TEST(StopSignalWatcherTest, ThrowingHandlerIsReportedAndDoesNotEndTheProcess) {
  const struct {
    const char* name;
    std::function<void()> fail;
    std::vector<std::string> lines;
  } cases[] = {
      {"std::exception",
       [] { throw std::runtime_error("handler failed"); },
       {"E Stop request failed: handler failed",
        "E TrackException std::runtime_error: handler failed"}},
      {"anything else",
       [] { throw 7; },
       {"E Stop request failed with an unknown exception",
        "E TrackException unknown: Stop request"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Orvane::Test::LogCapture log;
    std::promise<void> called;
    auto done = called.get_future();
    {
      StopSignalWatcher watcher([&](int) {
        // Comes before the failure, as c.fail() throws and nothing after it would run.
        called.set_value();
        c.fail();
      });
      ASSERT_EQ(std::raise(SIGHUP), 0);
      ASSERT_EQ(done.wait_for(kEventuallyDeadline), std::future_status::ready);
    }
    EXPECT_EQ(log.lines(), c.lines);
  }
}

}  // namespace
}  // namespace Orvane::Core
