#pragma once

#include <map>
#include <set>
#include <string>

namespace Orvane::App {

// The visitor identity client as its users see it. One object is used by one thread at a time;
// the const operations still change the object's time budget and last connection information.
// No operation throws for a failed request: it returns the documented default instead.
class IVisitorIdManager {
 public:
  virtual ~IVisitorIdManager() = default;

  // The identifier of the "user" plist when the identity service confirmed it while the object
  // was made; empty otherwise.
  virtual std::string getUserVisitorId() const = 0;
  // The text under "VISITORID" in the plist `key` of the organization `organizationName` (empty
  // text for the default organization); empty when the plist or the value cannot be read (logged).
  virtual std::string getVisitorIdFromRegistryKey(const std::string& key,
                                                  const std::string& organizationName) const = 0;
  // The identifiers stored in the maker's per-product plists, each mapped to the product part of
  // its file name; the confirmed identifier and empty values are left out. Throws when the plist
  // folder or one of the plists cannot be read.
  virtual std::map<std::string, std::string> getAvailableVisitorIds() const = 0;
  // Asks the service to link `ids` to `mainId`; true on success, and true without a request when
  // no identifier is left to link.
  virtual bool concatenateVisitorIds(const std::string& mainId,
                                     const std::set<std::string>& ids) = 0;
};

}  // namespace Orvane::App
