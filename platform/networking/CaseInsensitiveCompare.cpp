/*
 * Compares texts character by character in lower case without building converted copies; a text
 * that is a prefix of the other sorts first.
 */
#include "platform/networking/CaseInsensitiveCompare.h"

#include <algorithm>

namespace Orvane::Networking {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool CaseInsensitiveCompare::operator()(std::string_view left,
                                        std::string_view right) const noexcept {
  return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                      [](char a, char b) {
                                        // Plain char may be signed; as unsigned values, bytes from
                                        // 0x80 up sort after ASCII on every platform.
                                        return static_cast<unsigned char>(lowerAscii(a)) <
                                               static_cast<unsigned char>(lowerAscii(b));
                                      });
}

}  // namespace Orvane::Networking
