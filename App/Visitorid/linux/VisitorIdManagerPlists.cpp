// The identity client's reads of the preference plists that earlier installs left.
#include <glog/logging.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "App/Visitorid/VisitorIdManager.h"
#include "platform/filesystem/HeldFolderEntries.h"
#include "platform/filesystem/UserFolderRefused.h"
#include "platform/networking/LogSafe.h"
#include "platform/os/PreferencePlists.h"

namespace Orvane::App {
namespace {

// With a "." after it, the start of the file names of the maker's per-product plists.
constexpr const char* ORGANIZATION_REVERSED_DOMAIN_NAME = "com.orvane";

}  // namespace

// The constructor calls this for the "user" plist, so a failure here has to end as an empty text,
// which then counts as having no identifier.
std::string VisitorIdManager::getVisitorIdFromRegistryKey(
    const std::string& key, const std::string& organizationName) const {
  try {
    // The temporary dictionary lives until the end of the statement, long enough for the text to
    // be copied into the result.
    return Util::OpenPlistDictionary(Util::GetOrganizationPlistName(key, organizationName))
        ->getString(Tracking::Settings::KEY_TRACKING_VISITOR_ID);
  } catch (const Core::UserFolderRefused&) {
    return {};  // logged once, as a warning, where it was refused
  } catch (const std::exception& e) {
    LOG(ERROR) << "Error opening plist, key = " << key
               << ", organization name = " << organizationName
               << ", error = " << Core::LogSafeText(e.what());
    return {};
  }
}

// Unlike getVisitorIdFromRegistryKey, this lets errors out: one unreadable plist ends the call and
// the identifiers collected so far are lost.
std::map<std::string, std::string> VisitorIdManager::getAvailableVisitorIds() const {
  const std::string prefix = std::string(ORGANIZATION_REVERSED_DOMAIN_NAME) + ".";
  const std::string extension = Util::GetPlistExtension();
  // Empty when the service confirmed nothing; then only the empty values are filtered out below.
  const std::string confirmed = getUserVisitorId();
  std::map<std::string, std::string> found;
  const auto folder = Util::HoldPlistFolder(false);
  // A null folder is reported as ENOENT instead of as an empty map, so callers can tell it from a
  // folder without matching plists.
  if (!folder) {
    throw std::system_error(ENOENT, std::generic_category(),
                            "Cannot list " + Util::GetPlistFolder().path().string());
  }
  for (const auto& name : Core::ListEntries(*folder)) {
    if (!name.starts_with(prefix) || !name.ends_with(extension)) continue;
    const std::string id =
        Util::OpenPlistDictionary(name)->getString(Tracking::Settings::KEY_TRACKING_VISITOR_ID);
    if (id.empty() || id == confirmed) continue;
    // The product part ends at the first dot after the prefix. In a name starting
    // "com.orvane.editor." the prefix takes 11 characters and the next dot is at 17, which gives
    // the 6 characters "editor".
    const auto productEnd = name.find('.', prefix.size());
    // The identifier is the key, so when two products share one, the plist listed last gives the
    // name.
    found[id] = name.substr(prefix.size(), productEnd - prefix.size());
  }
  return found;
}

}  // namespace Orvane::App
