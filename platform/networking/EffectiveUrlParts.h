#pragma once

#include <map>
#include <string>

namespace Orvane::Networking {

// `params` plus "SOURCE", "URI" and "ARGS": the host as written, the path and the query of its
// "EFFECTIVE_URL", percent-decoded ("+" stays "+"). Unchanged when that member is missing, and
// when it is not a URI reference (logged as an ERROR). Never throws except std::bad_alloc.
std::map<std::string, std::string> appendEffectiveUrlParts(
    std::map<std::string, std::string> params);

}  // namespace Orvane::Networking
