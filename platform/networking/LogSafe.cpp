#include "platform/networking/LogSafe.h"

#include <array>

namespace Orvane::Core {

std::string LogSafeText(std::string_view text) {
  static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  std::string safe;
  safe.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      safe += "\\x";
      safe += kHex[byte >> 4];
      safe += kHex[byte & 0xF];
    } else if (c == '\\') {
      safe += "\\\\";
    } else {
      safe += c;
    }
  }
  return safe;
}

std::string LogSafeUrl(std::string_view url) {
  // The authority follows the first "//" that comes before any query or fragment, and ends at the
  // next "/", "?" or "#"; its user-info ends at its last "@". A browser ends the host at a
  // backslash, so the text after an "@" that follows one may be no host at all: a marker then
  // takes the host's place.
  const auto slashes = url.find("//");
  if (slashes != std::string_view::npos && slashes < url.find_first_of("?#")) {
    const auto start = slashes + 2;
    const auto end = std::min(url.find_first_of("/?#", start), url.size());
    const auto authority = url.substr(start, end - start);
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
      const bool pastBackslash = authority.find('\\') < at;
      return LogSafeText(url.substr(0, start)) + (pastBackslash ? "(hidden)/" : "") +
             LogSafeText(url.substr(start + at + 1));
    }
  }
  return LogSafeText(url);
}

}  // namespace Orvane::Core
