#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/networking/HttpClient.h"
#include "platform/networking/HttpClientAdapters.h"
#include "platform/networking/NativeProxyProvider.h"
#include "platform/networking/UrlPolicy.h"
#include "tests/platform/networking/ClientTestSupport.h"
#include "tests/platform/networking/CountingListener.h"
#include "tests/platform/networking/OwnAddresses.h"
#include "tests/support/LoopbackConnectProxy.h"

namespace Orvane::Networking {
namespace {

using namespace TestSupport;
using Orvane::Test::LoopbackHttpServer;
using Orvane::Test::RecordedRequest;
using Orvane::Test::Reply;

// libcurl converts internationalised names only under a UTF-8 locale, as a user's session has.
class Utf8LocaleScope {
 public:
  Utf8LocaleScope() : previous_(std::setlocale(LC_CTYPE, nullptr)) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  ~Utf8LocaleScope() { std::setlocale(LC_CTYPE, previous_.c_str()); }
  Utf8LocaleScope(const Utf8LocaleScope&) = delete;
  Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

 private:
  const std::string previous_;
};

std::string withPort(const std::string& host, int port) {
  return "https://" + host + ":" + std::to_string(port) + "/config.json";
}

// Spellings of this machine that a distributor's configuration could name.
class PublicRunSpellingTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PublicRunSpellingTest, NoConnectionReachesThisMachine) {
  const Utf8LocaleScope locale;
  CountingListener listener;
  const auto client = createHttpClient(HttpClientType::Curl, trustingTestAuthority());
  Response response;
  {
    const RuleScope rule(TargetRule::PublicHttps);
    response = client->get(requestFor(withPort(GetParam(), listener.port())), defaultOptions());
  }
  EXPECT_TRUE(response.error.code == ErrorCode::UNSUPPORTED_PROTOCOL ||
              response.error.code == ErrorCode::INVALID_URL_FORMAT)
      << static_cast<int>(response.error.code) << ": " << response.error.message;
  EXPECT_EQ(listener.stopAndCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, PublicRunSpellingTest,
    ::testing::Values(
        // IPv4 numbers in the resolver's classic forms.
        "127.1", "127.0.1", "0177.0.0.1", "0x7f.1", "0X7F.0.0.1", "0x7f000001", "2130706433",
        "017700000001", "0", "0x0", "127.0.0.1.",
        // Percent-escapes, which libcurl decodes.
        "127%2e1", "%31%32%37%2e%31", "0x7f%2e1", "%6c%6f%63%61%6c%68%6f%73%74",
        // Internationalised names that convert to loopback ones, as written and percent-encoded.
        "ｌｏｃａｌｈｏｓｔ", "a。localhost", "127。0。0。1", "①②⑦.1", "loca\u00adlhost",
        "%EF%BD%8C%EF%BD%8F%EF%BD%83%EF%BD%81%EF%BD%8C%EF%BD%88%EF%BD%8F%EF%BD%93%EF%BD%94",
        "a%E3%80%82localhost", "127%E3%80%820%E3%80%820%E3%80%821", "%E2%91%A0%E2%91%A1%E2%91%A6.1",
        "loca%C2%ADlhost",
        // Names and IPv6 forms.
        "localhost", "LOCALHOST.", "sub.localhost", "[::ffff:127.0.0.1]", "[::ffff:7f00:1]",
        "[::1]", "[::]"),
    [](const auto& info) { return std::to_string(info.index); });

// The addresses of this machine's own interfaces, as URL hosts, other than loopback and link-local
// ones (which the spellings above cover).
std::vector<std::string> ownInterfaceHosts() {
  std::vector<std::string> hosts;
  for (const auto& address : TestSupport::OwnAddresses()) {
    if (address.loopbackOrLinkLocal) continue;
    hosts.push_back(address.v6 ? "[" + address.text + "]" : address.text);
  }
  return hosts;
}

bool isOwnAddress(const std::string& text, const std::vector<std::string>& ownHosts) {
  if (text.starts_with("127.") || text == "::1") return true;
  return std::find(ownHosts.begin(), ownHosts.end(), text) != ownHosts.end() ||
         std::find(ownHosts.begin(), ownHosts.end(), "[" + text + "]") != ownHosts.end();
}

// This machine's name when the resolver takes it to this machine only (/etc/hosts maps it to a
// loopback address or to one of the interfaces'): a name that no spelling rule can see through.
std::vector<std::string> ownNameHosts(const std::vector<std::string>& ownHosts) {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return {};
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.data(), nullptr, &hints, &found) != 0) return {};
  bool own = true;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    std::array<char, NI_MAXHOST> text{};
    own = own &&
          ::getnameinfo(entry->ai_addr, entry->ai_addrlen, text.data(), text.size(), nullptr, 0,
                        NI_NUMERICHOST) == 0 &&
          isOwnAddress(text.data(), ownHosts);
  }
  ::freeaddrinfo(found);
  return own ? std::vector<std::string>{name.data()} : std::vector<std::string>{};
}

TEST(PublicRunAddressTest, ThisMachinesNameAndAddressesAreRefusedBeforeAnyConnection) {
  CountingListener listener;
  const std::vector<std::string> ownHosts = ownInterfaceHosts();
  std::vector<std::string> hosts = ownNameHosts(ownHosts);
  hosts.insert(hosts.end(), ownHosts.begin(), ownHosts.end());
  // Only hosts whose spelling passes show the check of the address.
  std::erase_if(hosts, [&listener](const std::string& host) {
    return !IsAllowedUrl(Url(withPort(host, listener.port())), TargetRule::PublicHttps);
  });
  if (hosts.empty()) GTEST_SKIP() << "this machine has neither a known name nor an own address";
  const auto client = createHttpClient(HttpClientType::Curl, trustingTestAuthority());
  const RuleScope rule(TargetRule::PublicHttps);
  for (const auto& host : hosts) {
    const Response response =
        client->get(requestFor(withPort(host, listener.port())), defaultOptions());
    EXPECT_EQ(response.error.code, ErrorCode::UNSUPPORTED_PROTOCOL) << host;
    EXPECT_NE(response.error.message.find(RefusalReason(TargetRule::PublicHttps)),
              std::string::npos)
        << host << ": " << response.error.message;
  }
  EXPECT_EQ(listener.stopAndCount(), 0u);
}

// libcurl hands the redirect back decoded ("https://127.1:<port>/x"); the hop is judged as read.
TEST(PublicRunAddressTest, RedirectToAnEncodedLoopbackHostIsRefused) {
  const auto& certificates = Orvane::Test::TestCertificates::shared();
  LoopbackHttpServer server(certificates.serverCertFile(), certificates.serverKeyFile());
  CountingListener listener;
  // The first hop goes to the test's own server, so it is judged under the local rule; the public
  // rule then judges the redirect, as a public run's would be.
  server.setHandler("/jump", [&listener](const RecordedRequest&) {
    SetProcessTargetRule(TargetRule::PublicHttps);
    return Reply::redirect("https://127%2e1:" + std::to_string(listener.port()) + "/x");
  });
  const auto client = createHttpClient(HttpClientType::Curl, trustingTestAuthority());
  Response response;
  {
    const RuleScope rule(TargetRule::LocalAllowed);
    response = client->get(requestFor(server.url("/jump")), defaultOptions());
  }
  EXPECT_EQ(response.error.code, ErrorCode::UNSUPPORTED_PROTOCOL) << response.error.message;
  EXPECT_EQ(response.status, 302);
  EXPECT_EQ(listener.stopAndCount(), 0u);
}

// The proxy is the user's own choice, often a local one: a public run reaches it, and the target
// behind it is judged by its URL.
TEST(PublicRunAddressTest, AProxyOnThisMachineIsReached) {
  CountingListener proxy;
  Options options = defaultOptions();
  options.proxy = "http://127.0.0.1:" + std::to_string(proxy.port());
  const auto client = createHttpClient(HttpClientType::Curl);
  Response response;
  {
    const RuleScope rule(TargetRule::PublicHttps);
    response = client->get(requestFor("https://download.orvane.example/config.json"), options);
  }
  EXPECT_NE(response.error.code, ErrorCode::SUCCESS);
  EXPECT_NE(response.error.code, ErrorCode::UNSUPPORTED_PROTOCOL) << response.error.message;
  EXPECT_EQ(proxy.stopAndCount(), 1u);
}

// Hosts that a proxy would reach on a public run's behalf: this machine's own interfaces'
// addresses (IPv4 ones in IPv4-mapped form too) and link-local addresses.
std::vector<std::string> ownAndLinkLocalHosts() {
  std::vector<std::string> hosts = ownInterfaceHosts();
  for (const auto& host : ownInterfaceHosts()) {
    if (!host.starts_with("[")) hosts.push_back("[::ffff:" + host + "]");
  }
  hosts.insert(hosts.end(), {"169.254.169.254", "169.254.1", "[fe80::1]", "[febf::1]",
                             "[::ffff:169.254.1.1]", "[::ffff:a9fe:101]"});
  return hosts;
}

// A public run behind the proxy that https_proxy names. The proxy resolves and connects, so the
// connect-time check sees the proxy only: the target is judged by its URL alone. Every tunnel of
// this proxy ends at the test's server, whatever host it names.
class ProxiedPublicRunTest : public ::testing::Test {
 protected:
  std::unique_ptr<IHttpClient> clientBehindProxy() const {
    const std::string value = proxy.url();
    auto provider = std::make_shared<const NativeProxyProvider>(
        [value](const std::string& name) -> std::optional<std::string> {
          return name == "https_proxy" ? std::optional(value) : std::nullopt;
        });
    return addSystemProxyAdapter(createHttpClient(HttpClientType::Curl, trustingTestAuthority()),
                                 provider);
  }

  std::vector<std::string> connectTargets() const {
    std::vector<std::string> targets;
    for (const auto& connect : proxy.connects()) targets.push_back(connect.target);
    return targets;
  }

  const Orvane::Test::TestCertificates& certificates = Orvane::Test::TestCertificates::shared();
  LoopbackHttpServer server{certificates.serverCertFile(), certificates.serverKeyFile()};
  Orvane::Test::LoopbackConnectProxy proxy{server.port()};
};

TEST_F(ProxiedPublicRunTest, TheProxyIsNeverAskedForThisMachinesOwnOrLinkLocalAddresses) {
  const auto client = clientBehindProxy();
  const RuleScope rule(TargetRule::PublicHttps);
  for (const auto& host : ownAndLinkLocalHosts()) {
    const Response response =
        client->get(requestFor(withPort(host, server.port())), defaultOptions());
    EXPECT_EQ(response.error.code, ErrorCode::UNSUPPORTED_PROTOCOL)
        << host << ": " << response.error.message;
  }
  EXPECT_EQ(connectTargets(), std::vector<std::string>{});
  EXPECT_EQ(server.requestCount("/config.json"), 0u);
}

TEST_F(ProxiedPublicRunTest, ARedirectToOneIsRefusedBeforeTheProxyIsAsked) {
  const std::vector<std::string> hosts = ownAndLinkLocalHosts();
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    server.setHandler("/jump" + std::to_string(i),
                      [location = withPort(hosts[i], server.port())](const RecordedRequest&) {
                        return Reply::redirect(location);
                      });
  }
  const std::string outside = std::string("https://") +
                              Orvane::Test::TestCertificates::kOutsideServerName + ":" +
                              std::to_string(server.port());
  const auto client = clientBehindProxy();
  const RuleScope rule(TargetRule::PublicHttps);
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const Response response =
        client->get(requestFor(outside + "/jump" + std::to_string(i)), defaultOptions());
    EXPECT_EQ(response.error.code, ErrorCode::UNSUPPORTED_PROTOCOL)
        << hosts[i] << ": " << response.error.message;
    EXPECT_EQ(response.status, 302) << hosts[i];
  }
  // One tunnel per first hop, to the outside name; none for a redirect.
  EXPECT_EQ(connectTargets(),
            std::vector<std::string>(hosts.size(), outside.substr(std::string("https://").size())));
  EXPECT_EQ(server.requestCount("/config.json"), 0u);
}

// Plain http to a host the rule calls local never goes through a proxy, whether the proxy comes
// from the environment or from the options.
TEST(LocalTargetProxyTest, PlainHttpToLocalHostsGoesDirect) {
  LoopbackHttpServer server;
  server.setReply("/ok", Reply::text(200, "ok"));
  CountingListener proxy;
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
  const std::shared_ptr<IHttpClient> direct = createHttpClient(HttpClientType::Curl);
  const auto environmentProxied = addSystemProxyAdapter(
      direct, std::make_shared<const NativeProxyProvider>(
                  [proxyUrl](const std::string& name) -> std::optional<std::string> {
                    if (name == "http_proxy") return proxyUrl;
                    return std::nullopt;
                  }));
  Options proxied = defaultOptions();
  proxied.proxy = proxyUrl;
  const std::string hosts[] = {"0.0.0.0", "[::ffff:127.0.0.1]", "127.1", "0x7f000001"};
  for (const auto& host : hosts) {
    const std::string url = "http://" + host + ":" + std::to_string(server.port()) + "/ok";
    const Response fromEnvironment = environmentProxied->get(requestFor(url), defaultOptions());
    EXPECT_EQ(fromEnvironment.error.code, ErrorCode::SUCCESS)
        << url << ": " << fromEnvironment.error.message;
    const Response fromOptions = direct->get(requestFor(url), proxied);
    EXPECT_EQ(fromOptions.error.code, ErrorCode::SUCCESS)
        << url << ": " << fromOptions.error.message;
  }
  EXPECT_EQ(server.requestCount("/ok"), 2 * std::size(hosts));
  EXPECT_EQ(proxy.stopAndCount(), 0u);
}

}  // namespace
}  // namespace Orvane::Networking
