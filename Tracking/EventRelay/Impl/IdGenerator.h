#pragma once

#include <memory>
#include <string>

#include "Tracking/EventRelay/IStorage.h"
#include "platform/base/ISystemClock.h"
#include "platform/base/NotNull.h"

namespace Orvane::Tracking::Instant {

// Stems of digits: the clock's count without its first four digits, three random digits 100..999
// and a counter shared by every generator of the process. Safe for concurrent use.
class IdGenerator final : public IIdGenerator {
 public:
  explicit IdGenerator(NotNull<std::shared_ptr<Time::ISystemClock>> clock);
  std::string generate() const override;

 private:
  const NotNull<std::shared_ptr<Time::ISystemClock>> clock_;
};

}  // namespace Orvane::Tracking::Instant
