/*
 * Converts between UTF-8 and 32-bit wide text one code point at a time, replacing bad input
 * instead of failing. DecodeOne moves the shared position on by at least one byte, so the decoding
 * loop ends on any input. In the other direction each wide character is checked before AppendUtf8
 * splits it into bytes.
 */
#include "platform/base/StringConversion.h"

#include <cstdint>

namespace Orvane::Core {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one sequence at `pos` and advances past it; an invalid start byte or sequence
// consumes one byte and yields the replacement character.
char32_t DecodeOne(const std::string& text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  char32_t value = 0;
  // The smallest value that needs this length. A lower result is an overlong form: C0 80 decodes
  // to 0, below 0x80, and is rejected.
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  // Checked before the loop so that text[pos + i] stays inside the string.
  if (pos + length > text.size()) {
    ++pos;
    return kReplacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!IsContinuation(byte)) {
      // Consumes the lead byte alone, so the byte that broke the sequence is decoded again as a
      // possible start: E2 41 42 gives U+FFFD, then "AB".
      ++pos;
      return kReplacement;
    }
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < minimum || !IsScalarValue(value)) {
    ++pos;
    return kReplacement;
  }
  pos += length;
  return value;
}

// Expects a scalar value and does not check for one. U+20AC takes the three-byte branch and
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32 on this platform");

std::wstring WstringFromUtf8(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    out += static_cast<wchar_t>(DecodeOne(text, pos));
  }
  return out;
}

std::string Utf8FromWstring(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t wide : text) {
    const auto c = static_cast<char32_t>(static_cast<std::uint32_t>(wide));
    AppendUtf8(out, IsScalarValue(c) ? c : kReplacement);
  }
  return out;
}

}  // namespace Orvane::Core
