#include "src/logic/tracker/json/StatisticsTracker.h"

#include <utility>

namespace Orvane {

std::shared_ptr<IStatisticsTracker> StatisticsTracker::Create(
    JsonStatisticsTracker::ApplicationTrackerSource applicationTracker) {
  return std::make_shared<JsonStatisticsTracker>(std::move(applicationTracker));
}

}  // namespace Orvane
