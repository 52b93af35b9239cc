#include <gtest/gtest.h>

#include <map>

#include "platform/networking/NativeProxyProvider.h"

namespace Orvane::Networking {
namespace {

using Proxy = IProxyProvider::Proxy;

NativeProxyProvider providerWith(std::map<std::string, std::string> variables) {
  return NativeProxyProvider(
      [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
      });
}

TEST(NativeProxyProvider, ChoosesTheProxyFromTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> environment;
    const char* url;
    Proxy expected;
  };
  const Case cases[] = {
      {{}, "https://example.com/", {}},
      {{{"https_proxy", "http://proxy:3128"}},
       "https://example.com/",
       {Proxy::Http, "proxy", 3128}},
      {{{"HTTPS_PROXY", "https://secure-proxy"}},
       "https://example.com/",
       {Proxy::Https, "secure-proxy", 443}},
      {{{"https_proxy", "proxy.lan:8080"}},
       "https://example.com/",
       {Proxy::Http, "proxy.lan", 8080}},
      {{{"all_proxy", "socks5h://s:1081"}}, "https://example.com/", {Proxy::Socks5, "s", 1081}},
      {{{"ALL_PROXY", "socks4://s"}}, "https://example.com/", {Proxy::Socks4, "s", 1080}},
      // Credentials come percent-decoded.
      {{{"https_proxy", "http://user:pw@proxy:3128"}},
       "https://example.com/",
       {Proxy::Http, "proxy", 3128, "user", "pw"}},
      {{{"https_proxy", "dom%5Cuser%40corp:p%3Aw%20d@proxy:3128"}},
       "https://example.com/",
       {Proxy::Http, "proxy", 3128, "dom\\user@corp", "p:w d"}},
      {{{"https_proxy", "http://user@proxy:3128"}},
       "https://example.com/",
       {Proxy::Http, "proxy", 3128, "user", ""}},
      {{{"https_proxy", "http://[fd00::1]:3128"}},
       "https://example.com/",
       {Proxy::Http, "fd00::1", 3128}},
      // http targets read only the lower-case http_proxy.
      {{{"HTTP_PROXY", "http://p:1"}}, "http://example.com/", {}},
      {{{"http_proxy", "http://p:1"}}, "http://example.com/", {Proxy::Http, "p", 1}},
      {{{"http_proxy", "http://p:1"}}, "https://example.com/", {}},
      {{{"https_proxy", "ftp://p:1"}}, "https://example.com/", {}},
      // Exclusions.
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "*"}}, "https://example.com/", {}},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "other.org, example.com"}},
       "https://cdn.example.com/",
       {}},
      {{{"https_proxy", "http://p:1"}, {"NO_PROXY", ".example.com"}}, "https://example.com/", {}},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "example.com"}},
       "https://badexample.com/",
       {Proxy::Http, "p", 1}},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "10.0.0.0/8"}}, "https://10.2.3.4/", {}},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "10.0.0.0/8"}},
       "https://11.2.3.4/",
       {Proxy::Http, "p", 1}},
      // A malformed block excludes nothing rather than everything.
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "10.0.0.0/x8"}},
       "https://11.2.3.4/",
       {Proxy::Http, "p", 1}},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "10.0.0.0/"}},
       "https://11.2.3.4/",
       {Proxy::Http, "p", 1}},
      // Loopback and unparsable targets never get a proxy.
      {{{"http_proxy", "http://p:1"}}, "http://127.0.0.1:8080/", {}},
      {{{"https_proxy", "http://p:1"}}, "https://localhost/", {}},
      {{{"http_proxy", "http://p:1"}}, "http://0.0.0.0:8080/", {}},
      {{{"http_proxy", "http://p:1"}}, "http://[::ffff:127.0.0.1]:8080/", {}},
      {{{"http_proxy", "http://p:1"}}, "http://127.1/", {}},
      {{{"http_proxy", "http://p:1"}}, "http://127%2e1/", {}},
      {{{"https_proxy", "http://p:1"}}, "not a url", {}},
  };
  for (const auto& c : cases) {
    const Proxy proxy = providerWith(c.environment).getProxy(c.url);
    EXPECT_EQ(proxy.type, c.expected.type) << c.url;
    EXPECT_EQ(proxy.host, c.expected.host) << c.url;
    EXPECT_EQ(proxy.port, c.expected.port) << c.url;
    EXPECT_EQ(proxy.user, c.expected.user) << c.url;
    EXPECT_EQ(proxy.password, c.expected.password) << c.url;
  }
}

TEST(NativeProxyProvider, ProxyUrlText) {
  struct Case {
    Proxy proxy;
    const char* expected;
  };
  const Case cases[] = {
      {{Proxy::Http, "h", 3128}, "http://h:3128"},
      {{Proxy::Https, "h", 3128}, "https://h:3128"},
      {{Proxy::Socks4, "h", 1080}, "socks4://h:1080"},
      {{Proxy::Socks5, "::1", 1080}, "socks5://[::1]:1080"},
      {{Proxy::Http, "h", 3128, "user", "secret"}, "http://h:3128"},
      {{Proxy::None, "h", 1}, ""},
      {{7, "h", 1}, ""},
      {{Proxy::Http, "", 1}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(proxyUrl(c.proxy), c.expected) << c.expected;
}

}  // namespace
}  // namespace Orvane::Networking
