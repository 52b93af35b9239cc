#pragma once

#include <string>
#include <vector>

#include "Tracking/EventRelay/Event.h"

namespace Orvane::Tracking::Instant {

// Writes event files and batch bodies. Stateless; safe for concurrent use.
class ISerializer {
 public:
  virtual ~ISerializer() = default;
  // A batch body of the events with a non-empty name.
  virtual std::string serialize(const std::vector<Event>& events) const = 0;
  // The event file text; "null" for an event without a name.
  virtual std::string serialize(const Event& event) const = 0;
  // A batch body of the stored texts that are fit to be sent, in their order; the empty text when
  // none is.
  virtual std::string makeBatch(const std::vector<std::string>& texts) const = 0;
};

}  // namespace Orvane::Tracking::Instant
