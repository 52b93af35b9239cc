#pragma once

#include <map>
#include <string>

namespace Orvane::Util {

// `params` plus "SOURCE" (host), "URI" (path) and "ARGS" (query), percent-decoded, taken from its
// "EFFECTIVE_URL"; unchanged when that is missing or not a URI reference (logged). Never throws.
std::map<std::string, std::string> AppendConnectionMetricsParams(
    std::map<std::string, std::string> params);

}  // namespace Orvane::Util
