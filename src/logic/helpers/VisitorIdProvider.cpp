/*
 * Picks the visitor identifier of a run from the stored candidates, falling back to a new one from
 * the service and then to the hardware identifier. GetVisitorId uses one manager for all identity
 * requests and goes through the candidates in order of preference, collecting the winner, the
 * other confirmed identifiers and the values of the final event. After that it writes the winner
 * to the user plist where needed and links the others to it. The setting VISITOR_ID is both input
 * and output: it is read as a candidate and overwritten at the end.
 */
#include "src/logic/helpers/VisitorIdProvider.h"

#include <glog/logging.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/filesystem/UserFolderRefused.h"
#include "platform/networking/LogSafe.h"
#include "platform/os/PreferencePlists.h"
#include "src/utils/ConnectionMetrics.h"
#include "src/utils/DebugVariable.h"
#include "src/utils/Settings.h"
#include "src/utils/UserAgent.h"

namespace Orvane {
namespace {

// The plist of the default installed product.
constexpr const char* kProductPlistName = "framewrightplus26";

void Track(const std::shared_ptr<IStatisticsTracker>& tracker, Tracking::Instant::Event event) {
  if (tracker) tracker->TrackEvent(std::move(event));
}

// Sends the connection details of the request the manager made last.
void ReportConnection(const std::shared_ptr<IStatisticsTracker>& tracker,
                      const App::VisitorIdManager& manager) {
  Track(tracker, {"CONNECTION_METRICS",
                  Util::AppendConnectionMetricsParams(manager.getLastConnectionInfo())});
}

// For steps that may finish without a request: empty connection info means there is nothing to
// report.
void ReportConnectionIfMade(const std::shared_ptr<IStatisticsTracker>& tracker,
                            const App::VisitorIdManager& manager) {
  if (!manager.getLastConnectionInfo().empty()) ReportConnection(tracker, manager);
}

// Turns a refused folder or another standard exception into false, so that a plist that cannot be
// written does not end the lookup; the caller goes on with the identifier it has.
bool writeToUserKey(const std::string& visitorId, const std::string& organizationName) {
  try {
    Util::OpenOrganizationPlistDictionary(App::USER, organizationName)
        ->setString(Tracking::Settings::KEY_TRACKING_VISITOR_ID, visitorId);
    return true;
  } catch (const Core::UserFolderRefused&) {
    return false;  // logged once, as a warning, where it was refused
  } catch (const std::exception& e) {
    LOG(ERROR) << "Error while writing to user plist" << Core::LogSafeText(e.what());
    return false;
  }
}

std::string SettingText(Settings::ID id) { return Settings::Get<std::string>(id, {}); }

}  // namespace

App::VisitorIdManager::Parameters VisitorIdProvider::ProgramParameters() {
  App::VisitorIdManager::Parameters parameters;
  parameters.headers = {{"User-Agent", Util::GetUserAgentWithoutPrefix()}};
  parameters.timeout = kBudget;
  parameters.httpVersion = Networking::HttpVersion::Default;
  if (const auto serviceUrl = Util::DebugOnlyVariable(kServiceUrlVariable)) {
    parameters.loopbackServiceUrl = *serviceUrl;
  }
  return parameters;
}

VisitorIdProvider::ExtraParameters VisitorIdProvider::ProgramExtraParameters() {
  // Filled by position, so the order must match the fields of ExtraParameters: app, bundle_name,
  // source, version.
  return {SettingText(Settings::ID::PRODUCT_ID), SettingText(Settings::ID::BUNDLE_NAME), "WI",
          SettingText(Settings::ID::INSTALLER_VERSION)};
}

std::string VisitorIdProvider::GetVisitorId(const std::shared_ptr<IStatisticsTracker>& tracker,
                                            const App::VisitorIdManager::Parameters& parameters,
                                            const ExtraParameters& extra) {
  App::VisitorIdManager manager(parameters);
  ReportConnectionIfMade(tracker, manager);

  // What the service said of each identifier, so that none is sent twice.
  std::map<std::string, bool> known;
  const std::string userId = manager.getUserVisitorId();
  if (!userId.empty()) {
    known[userId] = true;
  } else if (const std::string stored = manager.getVisitorIdFromRegistryKey(App::USER, "");
             !stored.empty()) {
    // The stored text was not confirmed. Entering it as not valid keeps a product or file
    // candidate with the same text from being sent again.
    known[stored] = false;
  }
  // Without an answer about the stored identifier it may still be the user's: keep it.
  const bool keepStoredUserId = manager.getUserVisitorIdStatus() == App::VisitorIdStatus::NoAnswer;

  const std::vector<std::pair<std::string, std::string>> candidates = {
      {"REG_USER_VISITORID", userId},
      {"REG_PRODUCT_VISITORID", manager.getVisitorIdFromRegistryKey(kProductPlistName, "")},
      {"FILE_VISITORID", SettingText(Settings::ID::VISITOR_ID)},
  };
  std::string result;
  std::set<std::string> others;
  std::map<std::string, std::string> values;
  // Example: user A, product B and file A, with A and B confirmed. A becomes the result, B is
  // checked and goes to the others, and the file's A finds its answer in the map, so it costs no
  // request and is not linked to itself.
  for (const auto& [name, id] : candidates) {
    auto found = known.find(id);
    if (found == known.end()) {
      found = known.emplace(id, manager.isValidVisitorId(id)).first;
      ReportConnectionIfMade(tracker, manager);
    }
    const bool valid = found->second;
    if (result.empty() && valid) result = id;
    if (valid && id != result) {
      others.insert(id);
      LOG(INFO) << "Found visitorid " << name << ", value = " << Core::LogSafeText(id);
    }
    // A rejected X is reported as "NOT_VALID_X", so the event still shows what was found; an empty
    // candidate that is not confirmed gives the bare prefix.
    values[name] = valid ? id : "NOT_VALID_" + id;
  }

  if (result.empty()) {
    result = manager.requestVisitorId({{"app", extra.app},
                                       {"bundle_name", extra.bundle_name},
                                       {"source", extra.source},
                                       {"version", extra.version}});
    ReportConnection(tracker, manager);
    if (!result.empty()) {
      values["API_VISITORID"] = result;
      LOG(INFO) << "Registry and filename visitorids are not valid, using API_VISITORID instead, "
                   "value = "
                << Core::LogSafeText(result);
    }
  }

  // Stays like this when no second identifier was confirmed, and when the hardware identifier is
  // used.
  std::string mergeResult = "not attempted";
  if (!result.empty()) {
    // Nothing is written when the user's own identifier won. A failed write is only logged: the
    // result still serves this run.
    if (result != userId) {
      if (keepStoredUserId) {
        LOG(WARNING) << "Stored visitorid kept: the identity service gave no answer about it";
      } else if (!writeToUserKey(result, "")) {
        LOG(INFO) << "Error writing visitorid to USER registry key, visitorid = "
                  << Core::LogSafeText(result);
      }
    }
    if (!others.empty()) {
      const bool linked = manager.concatenateVisitorIds(result, others);
      ReportConnectionIfMade(tracker, manager);
      mergeResult = linked ? "success" : "fail";
    }
  } else {
    // The hardware identifier reaches the setting and the event, but it is not written to the user
    // plist, which is kept for identifiers from the service.
    result = SettingText(Settings::ID::HARDWARE_ID);
    if (!result.empty()) {
      LOG(INFO) << "Extracted VisitorId value is invalid or server is unreachable. Using "
                   "HardwareUid as VisitorId";
    } else {
      LOG(INFO) << "Extracted VisitorId value is invalid or server is unreachable, HardwareUid "
                   "generation failed. Proceeding with empty VisitorId";
    }
  }
  values["MERGE_VISITORID_RESULT"] = mergeResult;

  // Replaces the distribution's value read above, so a second call in the same process would take
  // this result as its FILE_VISITORID candidate.
  Settings::Set(Settings::ID::VISITOR_ID, result);
  Track(tracker, {"WI_NEW_VISITORID", std::move(values)});
  return result;
}

}  // namespace Orvane
