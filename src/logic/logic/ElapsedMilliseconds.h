#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace Orvane {

// Whole milliseconds from `earlier` to `later`, truncated toward zero; never 0: anything under one
// millisecond (either way) counts as 1, so that a reported duration always shows.
inline std::int64_t ElapsedMilliseconds(std::chrono::steady_clock::time_point earlier,
                                        std::chrono::steady_clock::time_point later) {
  const std::int64_t nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(later - earlier).count();
  if (static_cast<std::uint64_t>(nanoseconds) + 999999u < 1999999u) {
    return 1;
  }
  return nanoseconds / 1000000;
}

// ElapsedMilliseconds from `earlier` to now, as the text reports carry.
inline std::string MillisecondsSince(std::chrono::steady_clock::time_point earlier) {
  return std::to_string(ElapsedMilliseconds(earlier, std::chrono::steady_clock::now()));
}

}  // namespace Orvane
