#pragma once

#include <memory>

#include "src/logic/tracker/IStatisticsTracker.h"
#include "src/logic/tracker/json/JsonStatisticsTracker.h"

namespace Orvane {

class StatisticsTracker {
 public:
  // A new JsonStatisticsTracker over the analytics tracker that `applicationTracker` reaches; the
  // caller owns it and may lend copies of the pointer to other threads.
  static std::shared_ptr<IStatisticsTracker> Create(
      JsonStatisticsTracker::ApplicationTrackerSource applicationTracker);
  // Over the process-wide analytics tracker.
  static std::shared_ptr<IStatisticsTracker> Create();
};

}  // namespace Orvane
