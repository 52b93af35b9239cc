#pragma once

#include <string>
#include <utility>

namespace Orvane::Util {

// (browser name, setup tag); both empty when no browser is known.
using PreferredBrowserInfo = std::pair<std::string, std::string>;

// The browser of the first setup tag (in key order) found anywhere in `distribName`.
PreferredBrowserInfo GetPreferredBrowserInfoFromName(const std::string& distribName);
PreferredBrowserInfo GetPreferredBrowserInfo();
// No browser is derived from a tag letter on this platform: always empty.
std::string GetPreferredBrowserFromTagLetter(const std::string& letter);

}  // namespace Orvane::Util
