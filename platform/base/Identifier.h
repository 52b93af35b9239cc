#pragma once

#include <string_view>

namespace Orvane::Util {

// True for a character allowed in an identifier: [A-Za-z0-9._-].
constexpr bool IsIdentifierChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// True for a non-empty text of identifier characters that is not "." and holds no "..": safe as one
// path part, URL path part or plist key whatever its origin.
constexpr bool IsIdentifier(std::string_view text) {
  if (text.empty() || text == "." || text.find("..") != std::string_view::npos) return false;
  for (const char c : text) {
    if (!IsIdentifierChar(c)) return false;
  }
  return true;
}

}  // namespace Orvane::Util
