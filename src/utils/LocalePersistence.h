#pragma once

#include <string>

namespace Orvane::Util {

// Stores `locale` (its first "-" made "_") under "locale" in the product's preferences,
// <bundleId>.plist in the folder of the user's preference plists (GetPlistFolder), keeping the
// file's other keys. True when the value was written and reads back. False, with nothing written,
// for an empty argument, a bundle identifier that is not an identifier, an unknown home folder, a
// preference folder that is refused (logged once where it is refused), or a file that cannot be
// read as a plist or written. Blocks the calling thread; never throws.
bool SetLocale(const std::string& locale, const std::string& bundleId);

}  // namespace Orvane::Util
