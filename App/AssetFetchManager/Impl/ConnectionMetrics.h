#pragma once

#include <map>
#include <string>

namespace Orvane::App {

// The "CONNECTION_METRICS" parameters of one response: its connection details plus "SOURCE",
// "URI" and "ARGS", the host, path and query of "EFFECTIVE_URL", percent-decoded ("+" stays "+").
// A URL that does not parse is logged and leaves those three out. Never throws.
std::map<std::string, std::string> appendConnectionMetricsParams(
    std::map<std::string, std::string> info);

}  // namespace Orvane::App
