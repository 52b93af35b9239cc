#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "App/Visitorid/IVisitorIdManager.h"
#include "platform/networking/HttpVersion.h"

namespace Orvane::Tracking::Settings {

// The plist key under which a visitor identifier is stored.
inline constexpr const char* KEY_TRACKING_VISITOR_ID = "VISITORID";
// Stands for a missing identifier; it is never linked.
inline constexpr const char* DEFAULT_VALUE_VISITOR_ID = "UNDEFINED";

}  // namespace Orvane::Tracking::Settings

namespace Orvane::App {

// Name of the user's own organization plist.
inline constexpr const char* USER = "user";

// What the identity service said about one identifier.
enum class VisitorIdStatus {
  Valid,     // it knows the identifier
  NotValid,  // it does not know it; also an empty or malformed identifier, which is never sent
  NoAnswer,  // no usable reply: budget used up, transfer failed, or not the expected JSON
};

// The longest identifier the client sends, accepts or stores.
inline constexpr std::size_t kMaxVisitorIdLength = 64;

// True for an identifier that may be sent to the service, stored or put into a file name: 1 to
// kMaxVisitorIdLength characters of [A-Za-z0-9-].
bool IsWellFormedVisitorId(std::string_view id);

// The identity service's built-in base URL, "https://<ORVANE_VISITORID_HOST>/api/v1/uid" (a build
// setting). Every request URL is this base followed by the request's path.
const std::string& VisitorIdApiBaseUrl();

// The client of the identity web service: every request is an HTTP GET answered by a JSON object,
// and all requests of one object share one time budget. Requests never throw: a failed one gives
// the operation's default result and is reported with Core::TrackException when its reply is
// unreadable. Used by one thread at a time.
class VisitorIdManager : public IVisitorIdManager {
 public:
  struct Parameters {
    // Extra headers of every request; "Accept" is always "application/json", whatever is given.
    std::map<std::string, std::string> headers;
    // The total time budget of all requests of the object; unset = no budget. Each request may
    // take what is left, and one that ends on a time limit uses all of it up.
    std::optional<std::chrono::milliseconds> timeout;
    Networking::HttpVersion httpVersion = Networking::HttpVersion::Default;
    // Replaces VisitorIdApiBaseUrl() for tests and the local demo. Honoured only for an http or
    // https URL of a loopback host; any other value is logged and the built-in URL is used.
    std::string loopbackServiceUrl;
  };

  // Builds the HTTP client, then asks the service about the identifier of the "user" plist (no
  // request when there is none). Throws std::runtime_error when the client cannot be built.
  explicit VisitorIdManager(const Parameters& parameters);
  ~VisitorIdManager() override;
  VisitorIdManager(const VisitorIdManager&) = delete;
  VisitorIdManager& operator=(const VisitorIdManager&) = delete;

  std::string getUserVisitorId() const override;
  std::string getVisitorIdFromRegistryKey(const std::string& key,
                                          const std::string& organizationName) const override;
  std::map<std::string, std::string> getAvailableVisitorIds() const override;
  // Identifiers that are empty, equal to `mainId` or "UNDEFINED" are not sent.
  bool concatenateVisitorIds(const std::string& mainId, const std::set<std::string>& ids) override;

  // checkVisitorId(id) == VisitorIdStatus::Valid.
  bool isValidVisitorId(const std::string& id) const;
  // Asks the service whether it knows `id`. An empty or malformed identifier makes no request.
  VisitorIdStatus checkVisitorId(const std::string& id) const;
  // What checkVisitorId said during construction about the "user" plist's identifier; NotValid
  // when there was none.
  VisitorIdStatus getUserVisitorIdStatus() const;
  // A new identifier from the service; empty when none came or it was not well-formed. Each entry
  // of `extra` is sent as the query parameter "extra[<key>]", in key order.
  std::string requestVisitorId(const std::map<std::string, std::string>& extra) const;
  // Lowers the remaining budget by `spent`, never below 0; nothing when there is no budget.
  void updateTimeout(const std::chrono::milliseconds& spent) const;
  // The connection details (Networking::Response::info) of the request the last service call
  // made; empty when that call made none (nothing to ask, or the budget was used up).
  const std::map<std::string, std::string>& getLastConnectionInfo() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::App
