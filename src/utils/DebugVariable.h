#pragma once

#include <optional>
#include <string>

namespace Orvane::Util {

// The value of the environment variable `name` when it is set, not empty, and the run has "--debug"
// (the setting DEBUG is true); nothing otherwise. A variable that is set without "--debug" is
// ignored with one warning, "<name> ignored: it is read only with --debug": test redirections (a
// server, a certificate authority) must never change whom a normal run trusts because of a
// variable alone. Any thread.
std::optional<std::string> DebugOnlyVariable(const char* name);

}  // namespace Orvane::Util
