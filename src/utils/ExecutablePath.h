#pragma once

#include <string>

namespace Orvane::Util {

// The program's own path; empty when it cannot be read.
std::string GetExecutablePath();

}  // namespace Orvane::Util
