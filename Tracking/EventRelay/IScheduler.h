#pragma once

#include "Tracking/EventRelay/Event.h"

namespace Orvane::Tracking::Instant {

// Takes enriched events on their way to the statistics server. Safe for concurrent use.
class IScheduler {
 public:
  virtual ~IScheduler() = default;
  // Copies the event and returns at once; no disk or network work on the caller's thread.
  virtual void put(const Event& event) = 0;
};

}  // namespace Orvane::Tracking::Instant
