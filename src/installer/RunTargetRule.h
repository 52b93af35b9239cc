#pragma once

#include "platform/networking/UrlPolicy.h"

namespace Orvane {

// The servers this run may reach: TargetRule::LocalAllowed with "--debug", or when the
// configuration URL in use (setting CONFIG_URL) is the one the command line named with
// "--config-url=" (the person starting the installer chose it, and no distribution tag replaced
// it); TargetRule::PublicHttps otherwise. Call once the command line and the tags are applied.
// The rule holds until the built-in configuration takes over: the controller then judges the
// built-in configuration's requests by that configuration's own rule (BuiltInServers::Rule).
Networking::TargetRule RunTargetRule(int argc, const char* const* argv);

}  // namespace Orvane
