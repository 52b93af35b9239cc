#pragma once

#include <cstdint>

namespace Orvane::Time {

// The wall clock, behind an interface so tests can set the time.
// Implementations are safe for concurrent use.
class ISystemClock {
 public:
  virtual ~ISystemClock() = default;

  // The current time in the clock's own unit (microseconds) since the Unix epoch.
  virtual std::int64_t currentCount() const = 0;

  // The current time in whole seconds since the Unix epoch.
  virtual std::int64_t currentSeconds() const = 0;
};

}  // namespace Orvane::Time
