/*
 * Checks the conversion between UTF-8 and wide strings in both directions. Valid text must survive
 * the round trip, while invalid input is replaced by U+FFFD and does not fail. The expected values
 * need a wchar_t that holds a whole code point.
 */
#include <gtest/gtest.h>

#include "platform/base/StringConversion.h"

namespace Orvane::Core {
namespace {

struct Utf8Case {
  std::string utf8;
  std::wstring wide;
};

TEST(StringConversion, ValidTextRoundTrips) {
  const Utf8Case cases[] = {
      {"", L""},
      {"de-DE", L"de-DE"},
      {"\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9",
       L"\u0420\u0443\u0441\u0441\u043A\u0438\u0439"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", L"\u65E5\u672C\u8A9E"},
      {"\xE2\x80\xA6", L"\u2026"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WstringFromUtf8(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(Utf8FromWstring(c.wide), c.utf8) << c.utf8;
  }
}

TEST(StringConversion, InvalidUtf8BecomesReplacementCharacters) {
  // In these cases an invalid byte gets its own replacement character: a three-byte surrogate
  // gives three, and a sequence cut after two bytes gives two. The first literal is split because
  // the b would otherwise be read as a further hex digit of the escape.
  const Utf8Case cases[] = {
      {"a\x80"
       "b",
       L"a\uFFFDb"},                                      // stray continuation byte
      {"\xC0\xAF", L"\uFFFD\uFFFD"},                      // overlong "/"
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"x\xE2\x82", L"x\uFFFD\uFFFD"},                    // cut at the end
      {"\xE2(\xA1", L"\uFFFD(\uFFFD"},                    // cut by an ASCII byte
      {"\xFF", L"\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WstringFromUtf8(c.utf8), c.wide) << testing::PrintToString(c.utf8);
  }
}

TEST(StringConversion, InvalidWideCodePointsBecomeReplacementCharacters) {
  // A surrogate, the first value above U+10FFFF and -1 each turn into the three bytes EF BF BD,
  // and the valid letter before them is kept.
  const std::wstring wide = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000),
                             static_cast<wchar_t>(-1)};
  EXPECT_EQ(Utf8FromWstring(wide), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace Orvane::Core
