#pragma once

#include <boost/filesystem/path.hpp>
#include <map>
#include <string>

#include "platform/base/Identifier.h"
#include "src/utils/TextConversions.h"

namespace Orvane::Util {

// File-name tags of the distribution name: tag + value + "_".
std::string GetVisitorIDTag();  // "_W"
std::string GetStagingTag();    // "_STG"

// The value after the first `tag` in the distribution name up to the next "_"; empty when the tag
// or the closing "_" is missing, or when the value is not an identifier (IsIdentifier).
std::string GetTaggedValueFromFilename(const std::string& tag);
// The same over a given distribution name.
std::string GetTaggedValueFromName(const std::string& name, const std::string& tag);

// The process's own temporary folder "<system temp>/WebInstaller-<n>", created private (0700) by
// the first call and never adopted from someone else. Throws boost::filesystem::filesystem_error
// when it cannot be created (the next call tries again). Safe for concurrent use.
const boost::filesystem::path& GetTempDir();
// A path in `dir` that does not exist yet: a random number followed by `suffix`, with its extension
// replaced by `extension`. A suffix that is not an identifier is left out. Creates nothing. When
// `dir` cannot be examined the first name drawn is returned (writing to it then fails).
boost::filesystem::path CreateTempPath(const boost::filesystem::path& dir,
                                       const boost::filesystem::path& extension,
                                       const std::string& suffix);
// Removes this process's temporary folder with its content, if it was created; other processes'
// folders stay. Never reports anything.
void CleanupTempDir();
// The folder holds an owner lock while the process lives (see RemoveAbandonedTempDirs). After this
// call it no longer does: the folder is kept whenever and however the process ends, unless
// CleanupTempDir removes it. Safe for concurrent use.
void KeepTempDir();
// Removes, with their content (partial downloads included), the temporary folders of installers
// that are no longer running: those of this user in the system temporary folder whose owner lock
// nobody holds. Folders of running installers, kept folders, folders without an owner lock, links
// and other users' entries stay. Never throws; logs how many it removed. Safe for concurrent use.
void RemoveAbandonedTempDirs();

// `url` with every "release" replaced literally by "staging/" + STAGING_VALUE; unchanged when that
// setting is empty or absent.
std::string AppendStagingValue(const std::string& url);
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
// `params` plus "SOURCE" (host), "URI" (path) and "ARGS" (query), percent-decoded, taken from its
// "EFFECTIVE_URL"; unchanged when that is missing or not a URI reference (logged). Never throws.
std::map<std::string, std::string> AppendConnectionMetricsParams(
    std::map<std::string, std::string> params);

// UserAgentValue of the settings BRAND, PRODUCT_ID, PRODUCT_VERSION and INSTALLER_VERSION.
std::string GetUserAgentWithoutPrefix();
// "User-Agent: " + GetUserAgentWithoutPrefix().
std::string GetUserAgent();

}  // namespace Orvane::Util
