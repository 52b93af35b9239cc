#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace Orvane::Core {

// Creates `folder` and its missing parents; each folder it creates is private to the user (0700).
// Folders already there stay as they are. Throws std::system_error carrying errno and naming the
// part that could not be made (a file where a folder should be, say). Safe for concurrent use.
void createFolderChain(const std::filesystem::path& folder);

// Creates the one folder `path`, private (0700 whatever the umask). An entry already there is never
// adopted: the result is then false with EEXIST. False with `error` set on any failure; never
// throws. Safe for concurrent use.
bool createPrivateFolder(const std::filesystem::path& path, std::error_code& error) noexcept;

// Creates a new private folder "<base>/<prefix><n>" for a random non-negative number n not taken
// yet, and returns its path. Throws std::system_error when `base` cannot take one. Safe for
// concurrent use.
std::filesystem::path createUniquePrivateFolder(const std::filesystem::path& base,
                                                const std::string& prefix);

}  // namespace Orvane::Core
