#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/networking/Url.h"

namespace Orvane::Networking {
namespace {

TEST(Url, ValidityByParsingMode) {
  struct Case {
    const char* text;
    Url::ParsingMode mode;
    bool valid;
  };
  const Case cases[] = {
      {"https://example.com/a/b?c=d", Url::ParsingMode::HttpUrl, true},
      {"HTTP://127.0.0.1:8080/", Url::ParsingMode::HttpUrl, true},
      {"https://[::1]/x", Url::ParsingMode::HttpUrl, true},
      {"not a url", Url::ParsingMode::HttpUrl, false},
      {"", Url::ParsingMode::HttpUrl, false},
      {"-TAIL_WITH_ARGS-", Url::ParsingMode::HttpUrl, false},
      {"ftp://example.com/file", Url::ParsingMode::HttpUrl, false},
      {"file:///etc/passwd", Url::ParsingMode::HttpUrl, false},
      {"https:///path-without-host", Url::ParsingMode::HttpUrl, false},
      {"/relative/path?x=1", Url::ParsingMode::HttpUrl, false},
      {"/relative/path?x=1", Url::ParsingMode::Reference, true},
      {"socks5://proxy:1080", Url::ParsingMode::Reference, true},
      {"has space", Url::ParsingMode::Reference, false},
      // Refused rather than misread as host 127.0.0.1 (see Url.cpp).
      {"http://127.0.0.1.example.com/", Url::ParsingMode::HttpUrl, false},
      {"http://127.0.0.1%2eexample.com/", Url::ParsingMode::HttpUrl, false},
      {"//127.0.0.1.example.com/", Url::ParsingMode::Reference, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Url(c.text, c.mode).isValid(), c.valid) << c.text;
  }
}

TEST(Url, AddParameterKeepsOrderAndRepeatsAndEncodesOutsideText) {
  Url url("https://config.example.com/get?fixed=1");
  url.addParameter("huid", "abc");
  url.addParameter("link_id[]", "B");
  url.addParameter("link_id[]", "C");
  url.addParameter("partner", "");
  url.addParameter("visitorid", "a&b=c d+e#f?/%");
  url.addParameter("os", "Debian GNU/Linux 12 \xC3\xA4");
  EXPECT_EQ(
      url.toString(),
      "https://config.example.com/get?fixed=1&huid=abc&link_id%5B%5D=B&link_id%5B%5D=C"
      "&partner=&visitorid=a%26b%3Dc%20d%2Be%23f%3F%2F%25&os=Debian%20GNU%2FLinux%2012%20%C3%A4");
  EXPECT_TRUE(url.isValid());
}

TEST(Url, FirstParameterStartsTheQuery) {
  Url url("https://example.com/path");
  url.addParameter("a", "1");
  EXPECT_EQ(url.toString(), "https://example.com/path?a=1");
}

TEST(Url, InvalidTextIsKeptAndNotExtended) {
  Url url("https://exa mple.com/");
  url.addParameter("a", "1");
  EXPECT_FALSE(url.isValid());
  EXPECT_EQ(url.toString(), "https://exa mple.com/");
  EXPECT_EQ(url.host(), "");
}

TEST(Url, CopiesAreIndependent) {
  Url original("https://example.com/");
  Url copy = original;
  copy.addParameter("a", "1");
  EXPECT_EQ(original.toString(), "https://example.com/");
  EXPECT_EQ(copy.toString(), "https://example.com/?a=1");
}

TEST(Url, RedactedFormDropsCredentials) {
  const Url url("https://user:secret@example.com:8443/p?q=1");
  EXPECT_EQ(url.toRedactedString(), "https://example.com:8443/p?q=1");
  EXPECT_EQ(url.toString(), "https://user:secret@example.com:8443/p?q=1");
}

TEST(Url, PartsAndLoopbackHosts) {
  struct Case {
    const char* text;
    const char* host;
    int port;
    bool loopback;
  };
  const Case cases[] = {
      {"http://127.0.0.1:5000/", "127.0.0.1", 5000, true},
      {"http://127.45.6.7/", "127.45.6.7", 80, true},
      {"http://LocalHost/", "LocalHost", 80, true},
      {"http://[::1]:81/", "::1", 81, true},
      {"https://128.0.0.1/", "128.0.0.1", 443, false},
      {"https://localhost.example.com/", "localhost.example.com", 443, false},
      {"http://[::2]/", "::2", 80, false},
      {"http://10.0.0.1/", "10.0.0.1", 80, false},
  };
  for (const auto& c : cases) {
    const Url url(c.text);
    EXPECT_EQ(url.host(), c.host) << c.text;
    EXPECT_EQ(url.port(), c.port) << c.text;
    EXPECT_EQ(url.isLoopbackHost(), c.loopback) << c.text;
  }
}

TEST(Url, DecodedPathQuerySegmentsAndAuthority) {
  const Url url("http://u:p@[::1]:81/a%20b//c%2Fd?x=%41+1#f", Url::ParsingMode::Reference);
  ASSERT_TRUE(url.isValid());
  EXPECT_EQ(url.hostAsWritten(), "[::1]");
  EXPECT_EQ(url.path(), "/a b//c/d");
  EXPECT_EQ(url.query(), "x=A+1");
  EXPECT_EQ(url.segments(), (std::vector<std::string>{"a b", "", "c/d"}));
  EXPECT_TRUE(url.hasAuthority());
  EXPECT_EQ(url.encodedAuthority(), "u:p@[::1]:81");

  const Url relative("img/x.png", Url::ParsingMode::Reference);
  EXPECT_FALSE(relative.hasAuthority());
  EXPECT_EQ(relative.segments(), (std::vector<std::string>{"img", "x.png"}));

  const Url invalid("http://h st/", Url::ParsingMode::Reference);
  EXPECT_FALSE(invalid.isValid());
  EXPECT_TRUE(invalid.segments().empty());
  EXPECT_EQ(invalid.path(), "");
  EXPECT_EQ(invalid.encodedAuthority(), "");
}

}  // namespace
}  // namespace Orvane::Networking
