/*
 * Turns an initialization string into a map of common parameters and stamps that map onto each
 * event before the scheduler gets it. The parser fills in defaults and hashes first, and the
 * constructor then adds the module name, after which the map is const and read without a lock.
 * What changes between events is the id generator and the name and id of the last event, which
 * share one mutex.
 */
#include "Tracking/EventRelay/Impl/TrackerImpl.h"

#include <boost/uuid/uuid_io.hpp>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Hash.h"

namespace Orvane::Tracking::Instant {
namespace {

constexpr const char* kUserIdV2 = "USER_ID_V2";
constexpr const char* kHashUserIdV2 = "HUID_V2";

// Empty parts are kept: "#A=1#B=2" split at '#' gives "", "A=1" and "B=2". The parts are views
// into the caller's text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

Tracker::Impl::Parameters WithModuleName(Tracker::Impl::Parameters parameters,
                                         const std::string& moduleName) {
  // Assigned, not inserted, so it replaces a MODULE_NAME that came with the initialization string.
  parameters["MODULE_NAME"] = moduleName;
  return parameters;
}

}  // namespace

Tracker::Impl::Impl(Parameters parameters, const std::string& moduleName,
                    NotNull<std::shared_ptr<IScheduler>> scheduler)
    : parameters_(WithModuleName(std::move(parameters), moduleName)),
      scheduler_(std::move(scheduler)) {}

Tracker::Impl::Parameters Tracker::Impl::parseInitializationString(const std::string& text) {
  Parameters parameters{{"PRODUCT_KEY", ""},
                        {"PRODUCT_NAME", ""},
                        {"PRODUCT_VENDOR", ""},
                        {"PRODUCT_PACKAGE", ""},
                        {"BUILD_NAME", ""}};
  for (const auto piece : Split(text, '#')) {
    if (piece.empty()) continue;
    const auto keyAndValue = Split(piece, '=');
    // "A=" passes as a key with an empty value, while "A" (one part) and "A=1=2" (three) throw.
    // When a key is repeated, the last value stays.
    if (keyAndValue.size() != 2) {
      throw AddStack(
          std::invalid_argument("Initialization string must contain Key-value parameters"));
    }
    parameters[std::string(keyAndValue[0])] = std::string(keyAndValue[1]);
  }
  if (parameters["PRODUCT_PACKAGE"].empty()) parameters["PRODUCT_PACKAGE"] = "DEFAULT";
  if (parameters["BUILD_NAME"].empty()) parameters["BUILD_NAME"] = parameters["PRODUCT_NAME"];
  // Looked up with find because operator[] would insert an empty id and hide that it is missing.
  const auto userId = parameters.find(USER_ID);
  if (userId == parameters.end()) {
    throw AddStack(std::logic_error("USER_ID parameter is required"));
  }
  parameters[HASH_USER_ID] = Util::SHA1(userId->second);
  if (const auto userIdV2 = parameters.find(kUserIdV2); userIdV2 != parameters.end()) {
    parameters[kHashUserIdV2] = Util::SHA1(userIdV2->second);
  }
  return parameters;
}

void Tracker::Impl::sendEvent(const std::string& name, const Parameters& params) {
  Event event{name, params};
  // insert skips keys already present, so a caller's own value beats the common one; the
  // assignments further down overwrite both.
  event.params.insert(parameters_.begin(), parameters_.end());
  std::string uniqueId;
  std::string previousName;
  std::string previousUniqueId;
  {
    // One lock covers the new id and both exchanges, so concurrent events form a single chain.
    // After events A and B, B carries A's name and id, and A, as the first, carries empty strings.
    std::lock_guard lock(mutex_);
    uniqueId = boost::uuids::to_string(uuidGenerator_());
    previousName = std::exchange(previousName_, name);
    previousUniqueId = std::exchange(previousUniqueId_, uniqueId);
  }
  event.params["UNIQUE_ID"] = std::move(uniqueId);
  event.params["PREVIOUS_EVENT_NAME"] = std::move(previousName);
  event.params["PREVIOUS_EVENT_UNIQUE_ID"] = std::move(previousUniqueId);
  event.params["DATE_TIME"] = LocalTimeText();
  scheduler_->put(event);
}

}  // namespace Orvane::Tracking::Instant
