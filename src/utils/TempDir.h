#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

namespace Orvane::Util {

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
// and other users' entries stay. Nothing is removed when the system temporary folder or a folder
// above it is another user's or written by others (sticky folders excepted): logged as a WARNING.
// Never throws; logs how many it removed. Safe for concurrent use.
void RemoveAbandonedTempDirs();

}  // namespace Orvane::Util
