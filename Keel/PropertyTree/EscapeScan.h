#pragma once

#include <cstdint>
#include <cstring>

namespace Orvane {

// Whether JSON text must escape the byte: a control byte, the double quote or the backslash.
inline bool isByteToEscape(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == '"' || byte == '\\';
}

// The first byte of [first, last) that must be escaped, or last. Looks at eight bytes at a time:
// most strings have nothing to escape, and a byte-wise loop costs more than copying them.
inline const char* findByteToEscape(const char* first, const char* last) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  // (x - ones * n) & ~x has a byte's high bit set for some byte of x below n (n <= 0x80), and for
  // none when no byte is; equality is a byte of zero after xor.
  const auto anyBelow = [](std::uint64_t x, std::uint64_t n) { return (x - kOnes * n) & ~x; };
  while (last - first >= 8) {
    std::uint64_t word;
    std::memcpy(&word, first, sizeof word);
    const std::uint64_t found = anyBelow(word, 0x20) | anyBelow(word ^ (kOnes * '"'), 1) |
                                anyBelow(word ^ (kOnes * '\\'), 1);
    if ((found & kHighBits) != 0) break;
    first += 8;
  }
  while (first != last && !isByteToEscape(*first)) ++first;
  return first;
}

}  // namespace Orvane
