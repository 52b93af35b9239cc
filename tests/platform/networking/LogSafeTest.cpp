#include <gtest/gtest.h>

#include <string>

#include "platform/networking/LogSafe.h"

namespace Orvane::Core {
namespace {

TEST(LogSafe, ControlBytesCannotEndOrForgeALine) {
  const struct {
    std::string text;
    std::string safe;
  } cases[] = {
      {"plain text, UTF-8 \xC3\xA9 kept", "plain text, UTF-8 \xC3\xA9 kept"},
      {"a\nE20261217 forged line", "a\\x0AE20261217 forged line"},
      {"cr\rlf", "cr\\x0Dlf"},
      {std::string("nul\0after", 9), "nul\\x00after"},
      {"tab\tdel\x7F", "tab\\x09del\\x7F"},
      {"esc\x1B[31m", "esc\\x1B[31m"},
      // A literal "\x0A" in the value stays told apart from an escaped line break.
      {"back\\x0A", "back\\\\x0A"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogSafeText(c.text), c.safe) << c.safe;
}

TEST(LogSafe, UrlsLoseTheirUserInfoAlsoWhenTheyDoNotParse) {
  const struct {
    const char* url;
    const char* safe;
  } cases[] = {
      {"https://host.example/c.json?a=1", "https://host.example/c.json?a=1"},
      {"https://user:secret@host.example/c.json", "https://host.example/c.json"},
      {"https://user@host.example:8443", "https://host.example:8443"},
      // Not URLs by the rules, still no password in the log.
      {"https://us er:se cret@host/x y", "https://host/x y"},
      {"https://a:b@c@host/", "https://host/"},
      {"https://user:secret@host\n/forged", "https://host\\x0A/forged"},
      {"//user:secret@host/x", "//host/x"},
      // A backslash ends the host as a browser reads it, so the text after an "@" past one is never
      // shown as the host (the text names 127.0.0.1, not good.example); everything before that "@"
      // may be user-info ("CORP\jdoe:S3cret@"), and is hidden.
      {"https://127.0.0.1:8443\\@good.example/c.json", "https://(hidden)/good.example/c.json"},
      {"https://user:secret@host\\@good.example/", "https://(hidden)/good.example/"},
      {"https://CORP\\jdoe:S3cret@cfg.example/config.json",
       "https://(hidden)/cfg.example/config.json"},
      {"https://CORP\\jdoe:S3cret@cfg.example?q=1", "https://(hidden)/cfg.example?q=1"},
      {"https://user:secret@host\\a/b@c", "https://host\\\\a/b@c"},
      // An "@" outside the authority is no user-info.
      {"https://host/path@x?q=a@b#f@g", "https://host/path@x?q=a@b#f@g"},
      {"/relative?next=//a:b@c", "/relative?next=//a:b@c"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LogSafeUrl(c.url), c.safe) << c.url;
}

}  // namespace
}  // namespace Orvane::Core
