#pragma once

#include <string>

namespace Orvane::Core {

// UTF-8 to wide text (UTF-32 on Linux). Bytes that do not form valid UTF-8 (stray continuation
// bytes, overlong forms, surrogates, values above U+10FFFF, cut sequences) each become U+FFFD.
// Never throws except std::bad_alloc.
std::wstring WstringFromUtf8(const std::string& text);

// Wide text to UTF-8. Code points that are not valid Unicode scalar values become U+FFFD.
// Never throws except std::bad_alloc.
std::string Utf8FromWstring(const std::wstring& text);

}  // namespace Orvane::Core
