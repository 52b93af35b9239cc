#pragma once

#include <string>

#include "platform/networking/UrlPolicy.h"

namespace Orvane {

// The distributor's servers that the built-in configuration names: https hosts set at build time
// (ORVANE_DOWNLOAD_HOST, ORVANE_STATISTICS_HOST), never this machine. Reentrant.
class BuiltInServers {
 public:
  // Points the built-in configuration's servers at a test site ("https://127.0.0.1:8443"); read
  // only with "--debug", like the other test redirections.
  static constexpr const char* kOriginVariable = "ORVANE_DEFAULT_CONFIG_ORIGIN";

  // `text`, the built-in configuration, with every "https://<build host>/" replaced by the origin
  // that kOriginVariable names, when the setting DEBUG is true and the origin is a plain
  // scheme://host[:port] that IsAllowedUrl accepts under TargetRule::LocalAllowed; otherwise
  // unchanged. A variable that is ignored is logged with the reason.
  static std::string Redirected(std::string text);

  // The rule for URLs of the built-in configuration: PublicHttps, or LocalAllowed with "--debug".
  static Networking::TargetRule Rule();
};

}  // namespace Orvane
