#include "platform/networking/UrlPolicy.h"

#include <arpa/inet.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/base/AsciiText.h"

namespace Orvane::Networking {
namespace {

std::atomic<TargetRule> g_processRule{TargetRule::LocalAllowed};

bool isLocalIpv4(std::uint32_t hostOrder) {
  const std::uint32_t first = hostOrder >> 24;
  return first == 127 || first == 0;
}

// Addresses and names that reach this machine, whatever the resolver says of other names.
bool isLocalHost(const Url& url) {
  if (url.isLoopbackHost()) return true;
  std::string host = Core::lowerAscii(url.host());
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return isLocalIpv4(ntohl(v4.s_addr));
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
  static constexpr std::array<unsigned char, 16> kAny{};
  static constexpr std::array<unsigned char, 12> kMappedPrefix{0, 0, 0, 0, 0,    0,
                                                               0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(v6.s6_addr, kAny.data(), kAny.size()) == 0) return true;
  if (std::memcmp(v6.s6_addr, kMappedPrefix.data(), kMappedPrefix.size()) == 0) {
    const unsigned char* a = v6.s6_addr + 12;
    return isLocalIpv4((std::uint32_t{a[0]} << 24) | (std::uint32_t{a[1]} << 16) |
                       (std::uint32_t{a[2]} << 8) | a[3]);
  }
  return false;
}

}  // namespace

bool IsAllowedUrl(const Url& url, TargetRule rule) {
  if (!url.isValid()) return false;
  const std::string scheme = Core::lowerAscii(url.scheme());
  const bool local = isLocalHost(url);
  if (rule == TargetRule::PublicHttps) return scheme == "https" && !local;
  return scheme == "https" || (scheme == "http" && local);
}

TargetRule ProcessTargetRule() { return g_processRule.load(); }

void SetProcessTargetRule(TargetRule rule) { g_processRule.store(rule); }

const char* RefusalReason(TargetRule rule) {
  return rule == TargetRule::PublicHttps
             ? "only https to a server that is not this machine is allowed"
             : "only https, or http to a loopback host, is allowed";
}

}  // namespace Orvane::Networking
