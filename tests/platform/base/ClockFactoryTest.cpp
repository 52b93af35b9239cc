/*
 * Checks that the system clock's microsecond count and its seconds both lie between two direct
 * readings of the wall clock.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/base/ClockFactory.h"

namespace Orvane::Time {
namespace {

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(ClockFactory, SystemClockReadsTheWallClockInMicrosecondsAndSeconds) {
  const auto clock = ClockFactory::CreateSystemClock();
  ASSERT_NE(clock, nullptr);
  const auto before = NowSeconds();
  const auto count = clock->currentCount();
  const auto seconds = clock->currentSeconds();
  const auto after = NowSeconds();
  // Integer division drops the part of a second, as the cast in NowSeconds does, so both sides are
  // whole seconds and equality is allowed.
  EXPECT_GE(count / 1000000, before);
  EXPECT_LE(count / 1000000, after);
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
}

}  // namespace
}  // namespace Orvane::Time
