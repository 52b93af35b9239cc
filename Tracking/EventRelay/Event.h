#pragma once

#include <map>
#include <string>

namespace Orvane::Tracking {

// Parameter keys that callers of the tracker share.
inline constexpr const char* USER_ID = "USER_ID";
inline constexpr const char* HASH_USER_ID = "HUID";
inline constexpr const char* PRODUCT_VERSION = "PRODUCT_VERSION";

namespace Instant {

// An analytics event: a name and its text parameters, ordered by key.
struct Event {
  std::string name;
  std::map<std::string, std::string> params;

  friend bool operator==(const Event&, const Event&) = default;
};

}  // namespace Instant
}  // namespace Orvane::Tracking
