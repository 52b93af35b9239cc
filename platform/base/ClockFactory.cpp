/*
 * Reads std::chrono::system_clock afresh on each call, so the counts follow adjustments of the
 * system time and can step backwards.
 */
#include "platform/base/ClockFactory.h"

#include <chrono>

namespace Orvane::Time {
namespace {

class SystemClock final : public ISystemClock {
 public:
  std::int64_t currentCount() const override { return Since<std::chrono::microseconds>(); }
  std::int64_t currentSeconds() const override { return Since<std::chrono::seconds>(); }

 private:
  template <typename Unit>
  static std::int64_t Since() {
    // duration_cast drops the fraction: 1,999,999 microseconds since the epoch count as 1 second.
    return std::chrono::duration_cast<Unit>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

std::shared_ptr<ISystemClock> ClockFactory::CreateSystemClock() {
  return std::make_shared<SystemClock>();
}

}  // namespace Orvane::Time
