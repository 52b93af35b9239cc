#pragma once

#include <string>

namespace Orvane::Core {

// Six random letters or digits, for names of files and folders that must not clash with another
// maker's (who would have to guess them). Safe for concurrent use.
std::string RandomSuffix();

}  // namespace Orvane::Core
