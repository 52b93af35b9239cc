/*
 * Passes GetInstance on as a function, not its result, so the analytics tracker is looked up at
 * each operation rather than at creation.
 */
#include "src/logic/tracker/json/StatisticsTracker.h"

#include <utility>

#include "Tracking/EventRelay/Tracker.h"

namespace Orvane {

std::shared_ptr<IStatisticsTracker> StatisticsTracker::Create(
    JsonStatisticsTracker::ApplicationTrackerSource applicationTracker) {
  return std::make_shared<JsonStatisticsTracker>(std::move(applicationTracker));
}

std::shared_ptr<IStatisticsTracker> StatisticsTracker::Create() {
  return Create(&Tracking::Instant::Tracker::GetInstance);
}

}  // namespace Orvane
