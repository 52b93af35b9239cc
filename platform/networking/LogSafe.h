#pragma once

#include <string>
#include <string_view>

namespace Orvane::Core {

// Outside values made fit to stand inside one log line. Reentrant; never throws but std::bad_alloc.

// `text` with every control byte (0x00-0x1F, 0x7F) written as "\xNN" and every backslash doubled,
// so a value can neither end a line, forge the next one, nor pass for an escape it is not.
std::string LogSafeText(std::string_view text);

// LogSafeText of `url` without its user-info part ("user:password@" of the authority), found by
// the text's shape, so it is dropped from texts that do not parse as URLs too. A browser ends the
// host at a backslash: when the last "@" of the authority comes after one, all before that "@" is
// dropped and "(hidden)/" takes the host's place, so "https://CORP\jdoe:S3cret@cfg.example/"
// shows no password and "https://127.0.0.1:8443\@good.example/" never passes for good.example's.
std::string LogSafeUrl(std::string_view url);

}  // namespace Orvane::Core
