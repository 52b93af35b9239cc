#pragma once

#include <string>

namespace Orvane::Util {

// True for "true" in any ASCII case and for "1".
bool StringToBool(const std::string& s);
// The first "-" replaced by "_" (de-DE gives de_DE).
std::string FixLocaleName(const std::string& locale);
// UTF-8 to wide text and back; invalid input becomes U+FFFD. Never throw.
std::wstring ToWide(const std::string& s);
std::string ToMultiByte(const std::wstring& s);

}  // namespace Orvane::Util
