#pragma once

#include <string>

namespace Orvane::Util {

std::string OSName();     // "Linux"
std::string OSBits();     // "64" on a 64-bit machine
std::string OSEdition();  // always empty
std::string OSVersion();  // the distribution's version, "." separated

}  // namespace Orvane::Util
