#pragma once

#include <string>

namespace Orvane {

// Builds the URL the configuration is downloaded from. The controller owns its generator (made
// through InstallerLogic::Collaborators) and calls it on the logic thread only; implementations
// need no synchronisation of their own unless they share state with other threads.
class IUrlGenerator {
 public:
  virtual ~IUrlGenerator() = default;

  // The configuration URL for this run, `visitorId` among its parameters where the URL carries
  // them. Settings that do not make a valid URL are no failure of this call: the best text
  // available comes back (logged) and the download of it reports the failure. An exception (from
  // a settings observer, say) passes to the caller.
  virtual std::string GenerateUrl(const std::string& visitorId) const = 0;
};

}  // namespace Orvane
