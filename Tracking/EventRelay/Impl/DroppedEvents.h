#pragma once

#include "Tracking/EventRelay/IScheduler.h"

namespace Orvane::Tracking::Instant {

// The pipeline of a run that may not use its event store folder: events go nowhere.
class DroppedEvents final : public IScheduler {
 public:
  void put(const Event&) override {}
};

}  // namespace Orvane::Tracking::Instant
