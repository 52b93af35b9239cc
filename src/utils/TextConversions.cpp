#include "src/utils/TextConversions.h"

#include <boost/algorithm/string/predicate.hpp>
#include <locale>

#include "platform/base/StringConversion.h"

namespace Orvane::Util {

// The classic locale keeps the comparison ASCII whatever locale the process has set.
bool StringToBool(const std::string& s) {
  return boost::algorithm::iequals(s, "true", std::locale::classic()) || s == "1";
}

std::string FixLocaleName(const std::string& locale) {
  std::string fixed = locale;
  if (const auto dash = fixed.find('-'); dash != std::string::npos) fixed[dash] = '_';
  return fixed;
}

std::wstring ToWide(const std::string& s) { return Core::WstringFromUtf8(s); }

std::string ToMultiByte(const std::wstring& s) { return Core::Utf8FromWstring(s); }

}  // namespace Orvane::Util
