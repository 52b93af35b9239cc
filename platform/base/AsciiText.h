#pragma once

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <locale>
#include <string>
#include <string_view>

namespace Orvane::Core {

// Protocol and file texts: the classic locale keeps these ASCII-only whatever locale the process
// has set, so bytes of UTF-8 text pass unchanged.

// `text` with the ASCII letters lower-cased.
inline std::string lowerAscii(std::string_view text) {
  return boost::algorithm::to_lower_copy(std::string(text), std::locale::classic());
}

// `text` without the leading and trailing bytes found in `blanks`.
inline std::string_view trimmed(std::string_view text, std::string_view blanks = " \t\r\n") {
  return boost::algorithm::trim_copy_if(text, boost::algorithm::is_any_of(blanks));
}

}  // namespace Orvane::Core
