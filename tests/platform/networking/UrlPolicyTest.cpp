#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <sys/un.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/networking/UrlPolicy.h"
#include "tests/platform/networking/OwnAddresses.h"

namespace Orvane::Networking {
namespace {

struct RuleCase {
  const char* url;
  bool publicHttps;   // allowed under TargetRule::PublicHttps
  bool localAllowed;  // allowed under TargetRule::LocalAllowed
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.url; }

class UrlPolicyTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(UrlPolicyTest, AllowsWhatEachRuleLetsARequestReach) {
  const Url url(GetParam().url);
  EXPECT_EQ(IsAllowedUrl(url, TargetRule::PublicHttps), GetParam().publicHttps);
  EXPECT_EQ(IsAllowedUrl(url, TargetRule::LocalAllowed), GetParam().localAllowed);
  EXPECT_EQ(UrlRefusal(url, TargetRule::PublicHttps).has_value(), !GetParam().publicHttps);
  EXPECT_EQ(UrlRefusal(url, TargetRule::LocalAllowed).has_value(), !GetParam().localAllowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlPolicyTest,
    ::testing::Values(
        RuleCase{"https://download.orvane.example/p.dmg", true, true},
        RuleCase{"HTTPS://Download.Orvane.Example/p.dmg", true, true},
        RuleCase{"https://10.0.0.1/p.dmg", true, true},
        RuleCase{"http://download.orvane.example/p.dmg", false, false},
        RuleCase{"http://127.0.0.1:8765/products/framewright.dmg", false, true},
        RuleCase{"https://127.0.0.1:8765/p.dmg", false, true},
        RuleCase{"https://127.1.2.3/p.dmg", false, true},
        RuleCase{"http://localhost/p.dmg", false, true},
        RuleCase{"https://LOCALHOST./p.dmg", false, true},
        RuleCase{"https://evil.localhost/p.dmg", false, true},
        RuleCase{"https://0.0.0.0:8765/p.dmg", false, true},
        RuleCase{"https://[::1]/p.dmg", false, true}, RuleCase{"https://[::]/p.dmg", false, true},
        RuleCase{"https://[::ffff:127.0.0.1]/p.dmg", false, true},
        // IPv4 numbers as the resolver reads them, percent-escapes as libcurl
        // decodes them, and names it would convert: never public.
        RuleCase{"https://127.1/p.dmg", false, true}, RuleCase{"http://0x7f.1/p.dmg", false, true},
        RuleCase{"http://2130706433:8765/p.dmg", false, true},
        RuleCase{"https://017700000001/p.dmg", false, true},
        RuleCase{"http://0/p.dmg", false, true}, RuleCase{"http://127%2e1/p.dmg", false, true},
        RuleCase{"https://%31%32%37%2e%31/p.dmg", false, true},
        RuleCase{"https://download%2eorvane.example/p.dmg", false, true},
        RuleCase{"https://a%E3%80%82localhost/p.dmg", false, true},
        RuleCase{"http://[::ffff:7f00:1]/p.dmg", false, true},
        // Link-local addresses, which a proxy would reach for a public run.
        RuleCase{"https://169.254.169.254/latest", false, true},
        RuleCase{"https://169.254.1/p.dmg", false, true},
        RuleCase{"https://[fe80::1]/p.dmg", false, true},
        RuleCase{"https://[FEBF::1]/p.dmg", false, true},
        RuleCase{"https://[::ffff:169.254.1.1]/p.dmg", false, true},
        RuleCase{"https://[::ffff:a9fe:101]/p.dmg", false, true},
        // No server has these: the limited broadcast in every spelling, and IPv4-compatible
        // IPv6 addresses (deprecated), whatever IPv4 address they carry.
        RuleCase{"https://255.255.255.255/p.dmg", false, true},
        RuleCase{"https://4294967295/p.dmg", false, true},
        RuleCase{"https://0xffffffff/p.dmg", false, true},
        RuleCase{"https://[::ffff:255.255.255.255]/p.dmg", false, true},
        RuleCase{"https://[::127.0.0.1]/p.dmg", false, true},
        RuleCase{"https://[::7f00:1]/p.dmg", false, true},
        RuleCase{"https://[::203.0.113.9]/p.dmg", false, true},
        RuleCase{"https://[::2]/p.dmg", false, true},
        RuleCase{"https://255.255.255.254/p.dmg", true, true},
        RuleCase{"https://[::1:0:0:1]/p.dmg", true, true},
        RuleCase{"https://169.253.0.1/p.dmg", true, true},
        RuleCase{"https://[fec0::1]/p.dmg", true, true},
        RuleCase{"https://0x0a000001/p.dmg", true, true},
        RuleCase{"https://cdn.orvane.example/a%2Fb.dmg?x=%41", true, true},
        RuleCase{"file:///etc/passwd", false, false},
        RuleCase{"ftp://127.0.0.1/p.dmg", false, false}, RuleCase{"not a url", false, false}),
    [](const auto& info) { return std::to_string(info.index); });

// Each refusal names its own cause, whatever the rule: a URL's fault is not the rule's text.
TEST(UrlRefusalTest, NamesTheTrueReason) {
  const struct {
    const char* url;
    TargetRule rule;
    const char* reason;
  } cases[] = {
      {"https://cfg.example:99999/config.json", TargetRule::LocalAllowed,
       "port out of range (above 65535)"},
      {"https://cfg.example:99999/config.json", TargetRule::PublicHttps,
       "port out of range (above 65535)"},
      {"http://cfg.example/config.json", TargetRule::LocalAllowed,
       "plain http is allowed only to a loopback host"},
      {"http://cfg.example/config.json", TargetRule::PublicHttps,
       "plain http is not allowed: only https"},
      {"https://127.0.0.1:8443/config.json", TargetRule::PublicHttps, "its host is this machine"},
      {"https://download%2eorvane.example/p.dmg", TargetRule::PublicHttps,
       "its host holds percent-escapes or characters outside printable ASCII"},
      {"https://169.254.169.254/latest", TargetRule::PublicHttps,
       "its host is an address of this machine, a link-local one or one that no server has"},
      {"https://255.255.255.255/config.json", TargetRule::PublicHttps,
       "its host is an address of this machine, a link-local one or one that no server has"},
      {"not a url", TargetRule::LocalAllowed, "not a valid http or https URL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UrlRefusal(Url(c.url), c.rule), std::optional<std::string>(c.reason)) << c.url;
  }
}

sockaddr_storage socketAddress(const char* text) {
  sockaddr_storage storage{};
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  if (::inet_pton(AF_INET, text, &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    std::memcpy(&storage, &v4, sizeof(v4));
  } else if (::inet_pton(AF_INET6, text, &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    std::memcpy(&storage, &v6, sizeof(v6));
  } else {
    ADD_FAILURE() << text;
  }
  return storage;
}

bool allowedUnderPublicRule(const sockaddr_storage& address) {
  return IsAllowedAddress(reinterpret_cast<const sockaddr*>(&address), sizeof(address),
                          TargetRule::PublicHttps);
}

TEST(AddressRuleTest, PublicRuleRefusesEveryAddressOfThisMachineAndNoServersOnes) {
  const char* refused[] = {"127.0.0.1",
                           "127.3.4.5",
                           "0.0.0.0",
                           "0.1.2.3",
                           "169.254.169.254",
                           "::1",
                           "::",
                           "::ffff:127.0.0.1",
                           "::ffff:0.0.0.0",
                           "::ffff:169.254.1.1",
                           "fe80::1",
                           "febf::1",
                           "255.255.255.255",
                           "::ffff:255.255.255.255",
                           "::127.0.0.1",
                           "::203.0.113.9",
                           "::2"};
  for (const char* text : refused) {
    const auto address = socketAddress(text);
    EXPECT_FALSE(allowedUnderPublicRule(address)) << text;
    EXPECT_TRUE(IsAllowedAddress(reinterpret_cast<const sockaddr*>(&address), sizeof(address),
                                 TargetRule::LocalAllowed))
        << text;
  }
  const char* allowed[] = {"198.51.100.7",       "128.0.0.1", "169.253.0.1",     "2001:db8::1",
                           "::ffff:203.0.113.9", "fec0::1",   "255.255.255.254", "::1:0:0:1"};
  for (const char* text : allowed) EXPECT_TRUE(allowedUnderPublicRule(socketAddress(text))) << text;
}

TEST(AddressRuleTest, PublicRuleRefusesTheOwnInterfacesAndLocalSockets) {
  ifaddrs* list = nullptr;
  ASSERT_EQ(::getifaddrs(&list), 0);
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    sockaddr_storage address{};
    std::memcpy(&address, entry->ifa_addr,
                family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    EXPECT_FALSE(allowedUnderPublicRule(address)) << entry->ifa_name;
  }
  ::freeifaddrs(list);
  sockaddr_un local{};
  local.sun_family = AF_UNIX;
  EXPECT_FALSE(IsAllowedAddress(reinterpret_cast<const sockaddr*>(&local), sizeof(local),
                                TargetRule::PublicHttps));
}

// Each address of this machine's own interfaces written as a URL's host, as the public rule sees
// it: bracketed when IPv6, and an IPv4 one also in its IPv4-mapped form.
std::vector<std::string> ownAddressHosts() {
  std::vector<std::string> hosts;
  for (const auto& address : TestSupport::OwnAddresses()) {
    if (address.v6) {
      hosts.push_back("[" + address.text + "]");
    } else {
      hosts.push_back(address.text);
      hosts.push_back("[::ffff:" + address.text + "]");
    }
  }
  return hosts;
}

TEST(UrlPolicyOwnAddressTest, PublicRuleRefusesThisMachinesOwnAddressesAsHosts) {
  const std::vector<std::string> hosts = ownAddressHosts();
  ASSERT_FALSE(hosts.empty());
  for (const auto& host : hosts) {
    const Url url("https://" + host + ":8443/config.json");
    EXPECT_FALSE(IsAllowedUrl(url, TargetRule::PublicHttps)) << host;
    EXPECT_TRUE(IsAllowedUrl(url, TargetRule::LocalAllowed)) << host;
  }
}

TEST(ProcessTargetRuleTest, IsLocalAllowedUntilSetAndKeepsWhatIsSet) {
  EXPECT_EQ(ProcessTargetRule(), TargetRule::LocalAllowed);
  SetProcessTargetRule(TargetRule::PublicHttps);
  EXPECT_EQ(ProcessTargetRule(), TargetRule::PublicHttps);
  SetProcessTargetRule(TargetRule::LocalAllowed);
}

}  // namespace
}  // namespace Orvane::Networking
