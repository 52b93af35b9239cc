#pragma once

#include <string>

#include "Tracking/EventRelay/Event.h"

namespace Orvane {

// The installer's analytics. Safe for concurrent use from any thread; events tracked before
// Initialize are kept and sent once it has been called. Neither operation throws: failures are
// logged and the events concerned kept.
class IStatisticsTracker {
 public:
  virtual ~IStatisticsTracker() = default;
  // The configuration's "Statistics" values: "url", "id", "targetApplicationId".
  virtual void Initialize(const std::string& url, const std::string& productKey,
                          const std::string& productFolder) = 0;
  virtual void TrackEvent(Tracking::Instant::Event event) = 0;
};

}  // namespace Orvane
