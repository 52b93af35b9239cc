/*
 * Gives the Linux values for the operating system's name, bits, edition and version; the edition
 * is empty.
 */
#include "src/utils/OsFacts.h"

#include "platform/os/SystemInfo.h"

namespace Orvane::Util {

std::string OSName() { return "Linux"; }

std::string OSBits() { return Core::SystemInfo().bits(); }

std::string OSEdition() { return {}; }

std::string OSVersion() { return Core::SystemVersion("."); }

}  // namespace Orvane::Util
