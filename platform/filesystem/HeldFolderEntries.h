#pragma once

#include <string>
#include <vector>

#include "platform/filesystem/HeldFolder.h"

namespace Orvane::Core {

// The names of the entries of `folder` ("." and ".." left out), listed through its descriptor.
// Throws std::system_error when it cannot be read. Reentrant.
std::vector<std::string> ListEntries(const HeldFolder& folder);

}  // namespace Orvane::Core
