#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/installer/LeftoverSweep.h"
#include "tests/support/LogCapture.h"

namespace Orvane {
namespace {

// Whatever the sweep throws stops at its thread's top frame: one ERROR line with the context, one
// report, and the process goes on (an exception out of a thread would end it).
TEST(LeftoverSweepTest, FailingSweepIsLoggedAndReportedAndTheProcessGoesOn) {
  const struct {
    const char* name;
    std::function<void()> sweep;
    std::vector<std::string> lines;
  } cases[] = {
      {"std::exception",
       [] { throw std::runtime_error("disk gone"); },
       {"E Removing the leftovers of earlier installers failed: disk gone",
        "E TrackException std::runtime_error: disk gone"}},
      {"anything else",
       [] { throw 7; },
       {"E Removing the leftovers of earlier installers failed with an unknown exception",
        "E TrackException unknown: Removing the leftovers of earlier installers"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Orvane::Test::LogCapture log;
    bool ran = false;
    {
      LeftoverSweep sweep([&] {
        ran = true;
        c.sweep();
      });
      sweep.start();
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(log.lines(), c.lines);
  }
}

}  // namespace
}  // namespace Orvane
