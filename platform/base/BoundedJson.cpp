#include "platform/base/BoundedJson.h"

#include <stdexcept>
#include <string>

namespace Orvane::Core {
namespace {

using Json = nlohmann::json;

// nlohmann's code for a syntax error.
constexpr int kSyntaxError = 101;

}  // namespace

nlohmann::json ParseBoundedJson(std::string_view text) {
  // The parser takes a NUL byte for the end of the input, so text after one would pass unread.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    throw Json::parse_error::create(kSyntaxError, nul + 1, "NUL byte in the text", nullptr);
  }
  // `depth` counts the containers around the value the parser meets.
  const auto limitDepth = [](int depth, Json::parse_event_t event, Json&) {
    const bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= kMaxJsonDepth) {
      throw std::length_error("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), limitDepth, true, false);
  } catch (const Json::out_of_range& e) {
    // A number past a double's range: text this reader does not take, like any other.
    throw Json::parse_error::create(kSyntaxError, 0, e.what(), nullptr);
  }
}

}  // namespace Orvane::Core
