#pragma once

#include <string>

namespace Orvane::Util {

// The last path segment of `url` (a trailing "/" dropped), percent-decoded; empty when the path has
// no segment or the decoded name could leave its folder ("/", "\", NUL, "." or ".."). Throws
// boost::system::system_error when `url` is not a URI reference.
std::string GetFilenameFromUrl(std::string url);
// Whether the URL's file extension suits a download type: 0 (image) ".png", 1 (product image)
// ".dmg", 2 (configuration) anything; other types never. Case-sensitive. Throws as
// GetFilenameFromUrl.
bool ValidateResourceByExt(const std::string& url, int downloadType);
// For any download item with `url` and `type` members.
template <typename Item>
bool ValidateResourceByExt(const Item& item) {
  return ValidateResourceByExt(item.url, static_cast<int>(item.type));
}

}  // namespace Orvane::Util
