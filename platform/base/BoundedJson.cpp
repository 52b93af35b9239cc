#include "platform/base/BoundedJson.h"

#include <stdexcept>
#include <string>

namespace Orvane::Core {

nlohmann::json ParseBoundedJson(std::string_view text) {
  using Json = nlohmann::json;
  // `depth` counts the containers around the value the parser meets.
  const auto limitDepth = [](int depth, Json::parse_event_t event, Json&) {
    const bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= kMaxJsonDepth) {
      throw std::length_error("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
    return true;
  };
  return Json::parse(text.begin(), text.end(), limitDepth, true, false);
}

}  // namespace Orvane::Core
