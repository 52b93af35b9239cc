/*
 * Turns events into JSON text and joins such texts into one request body. makeBatch takes texts,
 * not events, so it parses and checks each one again before letting it into the body; the
 * scheduler passes it what the store hands out. Nothing here changes after construction, and the
 * clock is read anew for each body.
 */
#include "Tracking/EventRelay/Impl/JsonEventSerializer.h"

#include <glog/logging.h>

#include <nlohmann/json.hpp>

#include "platform/base/BoundedJson.h"

namespace Orvane::Tracking::Instant {
namespace {

using Json = nlohmann::json;

constexpr const char* kBrand = "orvane";

// An empty name gives JSON null, and an event without parameters gets "params": null. makeBatch
// turns both away, as neither has a params object.
Json EventObject(const Event& event) {
  if (event.name.empty()) {
    LOG(WARNING) << "Empty event name";
    return nullptr;
  }
  Json params;
  for (const auto& [key, value] : event.params) params[key] = value;
  return {{"name", event.name}, {"params", std::move(params)}};
}

std::string Write(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Present: neither null nor an empty array or object; every scalar, the empty text too, counts.
bool HasPresentMember(const Json& object, const char* name) {
  const auto member = object.find(name);
  return member != object.end() && !member->empty();
}

// For example, {"name":"open","params":{"HUID":"7"}} is refused for want of PRODUCT_NAME.
bool IsAcceptable(const Json& value) {
  if (!value.is_object() || !HasPresentMember(value, "name")) return false;
  const auto params = value.find("params");
  return params != value.end() && params->is_object() && HasPresentMember(*params, "HUID") &&
         HasPresentMember(*params, "PRODUCT_NAME");
}

}  // namespace

JsonEventSerializer::JsonEventSerializer(const Core::Version& version,
                                         NotNull<std::shared_ptr<Time::ISystemClock>> clock)
    : version_(Core::Util::VersionToString(version, 0, ".")), clock_(std::move(clock)) {}

std::string JsonEventSerializer::serialize(const std::vector<Event>& events) const {
  Json body = {{"brand", kBrand},
               {"cur_time", clock_->currentSeconds()},
               {"events", Json::array()},
               {"version", version_}};
  for (const auto& event : events) {
    if (!event.name.empty()) body["events"].push_back(EventObject(event));
  }
  return Write(body);
}

std::string JsonEventSerializer::serialize(const Event& event) const {
  return Write(EventObject(event));
}

std::string JsonEventSerializer::makeBatch(const std::vector<std::string>& texts) const {
  Json accepted = Json::array();
  for (const auto& text : texts) {
    // Caught per text, so one broken text is left out and the others still go.
    try {
      Json value = Core::ParseBoundedJson(text);
      if (IsAcceptable(value)) accepted.push_back(std::move(value));
    } catch (const std::exception& e) {
      LOG(WARNING) << "Can't parse serialized event: " << e.what();
    }
  }
  // The empty text tells Scheduler::prepareBatch that nothing can be sent, and it then removes the
  // events.
  if (accepted.empty()) return {};
  return Write({{"brand", kBrand},
                {"cur_time", clock_->currentSeconds()},
                {"events", std::move(accepted)},
                {"version", version_}});
}

}  // namespace Orvane::Tracking::Instant
