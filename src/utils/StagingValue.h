#pragma once

#include <string>

namespace Orvane::Util {

// `url` with every "release" replaced literally by "staging/" + STAGING_VALUE; unchanged when that
// setting is empty or absent.
std::string AppendStagingValue(const std::string& url);

}  // namespace Orvane::Util
