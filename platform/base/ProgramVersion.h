#pragma once

#include <string>

namespace Orvane::Core {

// The installer program's own version, "2.0.0".
const std::string& ProgramVersion();

// The commit the program was built from (a build constant); "unknown" outside a git checkout.
const std::string& BuildCommit();

}  // namespace Orvane::Core
