#pragma once

#include "platform/filesystem/UserFolder.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::Core {

// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else "$HOME/.cache" when
// HOME is absolute, else ".cache" in the home folder of the user's account. The folder need not
// exist. Throws std::runtime_error when no home folder can be found. Safe for concurrent use as
// long as no thread changes the environment.
ioPath GetSystemCacheRoot();

// The same folder as a base of its own for the checks of UserFolder: the home folder is one of
// the folders above it. Throws as GetSystemCacheRoot does.
UserFolder GetSystemCacheFolder();

}  // namespace Orvane::Core
