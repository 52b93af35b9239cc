#pragma once

#include <memory>

#include "platform/base/ISystemClock.h"

namespace Orvane::Time {

class ClockFactory {
 public:
  // A clock over std::chrono::system_clock; the caller shares ownership.
  static std::shared_ptr<ISystemClock> CreateSystemClock();
};

}  // namespace Orvane::Time
