#pragma once

#include <map>
#include <string>

namespace Orvane::Tracking::Instant {

// An analytics event: a name and its text parameters, ordered by key.
struct Event {
  std::string name;
  std::map<std::string, std::string> params;
};

}  // namespace Orvane::Tracking::Instant
