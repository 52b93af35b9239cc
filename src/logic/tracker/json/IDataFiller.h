#pragma once

#include "Tracking/EventRelay/Event.h"

namespace Orvane {

// Adds common parameters to an analytics event just before it is sent. A filler never replaces a
// parameter the event already has. Fillers hold no state, so any thread may run one; a filler may
// throw on a failure of what it reads, and its caller catches.
class IDataFiller {
 public:
  virtual ~IDataFiller() = default;
  virtual void appendParams(Tracking::Instant::Event& event) = 0;
};

}  // namespace Orvane
