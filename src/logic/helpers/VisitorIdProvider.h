#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "App/Visitorid/VisitorIdManager.h"
#include "src/logic/tracker/IStatisticsTracker.h"

namespace Orvane {

// Resolves the user's visitor identifier once at the start of a run: the first identifier the
// identity service confirms among the "user" plist's, the installed product's and the
// distribution's (setting VISITOR_ID on entry), else a new one from the service, else the hardware
// identifier. A service identifier is written back to the "user" plist; other confirmed ones are
// linked to it.
class VisitorIdProvider {
 public:
  // The entries of the service's "/generate" request.
  struct ExtraParameters {
    std::string app;
    std::string bundle_name;
    std::string source;
    std::string version;
  };

  // The total time all identity requests of one run may take.
  static constexpr std::chrono::milliseconds kBudget{5000};
  // Names a loopback identity service for the demo and manual tests; read only with "--debug".
  static constexpr const char* kServiceUrlVariable = "ORVANE_VISITORID_URL";

  // The program's client parameters: header "User-Agent" (Util::GetUserAgentWithoutPrefix), the
  // budget kBudget, the default HTTP version, and, when the setting DEBUG is true, the loopback
  // service URL from the environment variable kServiceUrlVariable (the client ignores one that is
  // not a loopback URL).
  static App::VisitorIdManager::Parameters ProgramParameters();
  // The program's "/generate" entries: settings PRODUCT_ID and BUNDLE_NAME, "WI", setting
  // INSTALLER_VERSION.
  static ExtraParameters ProgramExtraParameters();

  // Blocks while it asks the service (at most the budget of `parameters`, plus plist reads and
  // writes). Stores the result in the setting VISITOR_ID (also when empty) and returns it. Sends
  // one "CONNECTION_METRICS" event per request made, one after the "/generate" step in any case,
  // and one "WI_NEW_VISITORID" through `tracker` (none when it is null). A stored "user" identifier
  // that the service did not answer about is never overwritten. Throws std::runtime_error when
  // the HTTP client cannot be built. Call from one thread at a time.
  static std::string GetVisitorId(const std::shared_ptr<IStatisticsTracker>& tracker,
                                  const App::VisitorIdManager::Parameters& parameters,
                                  const ExtraParameters& extra);
};

}  // namespace Orvane
