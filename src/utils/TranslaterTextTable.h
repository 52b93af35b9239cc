#pragma once

#include <map>
#include <string>

#include "src/utils/TranslaterText.h"

namespace Orvane {

// Locale code to (key to text), in byte-wise order of the codes.
using TranslaterDictionary = std::map<std::string, std::map<TranslaterText, std::string>>;

// The built-in texts of all 14 locales, built on first use and never changed afterwards; safe to
// read from any thread. The window title (WINDOW_TITLE) is already formatted with the maker word.
const TranslaterDictionary& GetTranslaterDictionary();

}  // namespace Orvane
