#include "platform/networking/UrlPolicy.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/AsciiText.h"
#include "platform/networking/CurlLibrary.h"
#include "platform/networking/MachineAddress.h"

namespace Orvane::Networking {
namespace {

std::atomic<TargetRule> g_processRule{TargetRule::LocalAllowed};

struct CurlUrlDeleter {
  void operator()(CURLU* handle) const { CurlUrlCleanup(handle); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { CurlFree(text); }
};

// The host libcurl connects to for `url`: its own parser's reading of the text the HTTP client
// hands it, with the flags its transfers parse with (percent-escapes decoded, an IPv6 address in
// brackets). Nothing when libcurl refuses the text. Without libcurl no request can be made, and
// Boost.URL's reading stands alone.
std::optional<std::string> curlHost(const Url& url) {
  const std::unique_ptr<CURLU, CurlUrlDeleter> handle(CurlUrl());
  if (!handle) return url.host();
  if (CurlUrlSet(handle.get(), CURLUPART_URL, url.toString().c_str(),
                 CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  char* host = nullptr;
  if (CurlUrlGet(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return std::nullopt;
  const std::unique_ptr<char, CurlTextDeleter> owned(host);
  return std::string(owned.get());
}

// The IP address a host text spells, read as a resolver reads it: inet_aton takes IPv4 numbers in
// every classic form ("127.1", "0x7f.1", "2130706433", "0"). Nothing for a name.
std::optional<sockaddr_storage> literalAddress(std::string host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  while (!host.empty() && host.back() == '.') host.pop_back();
  sockaddr_storage storage{};
  sockaddr_in v4{};
  if (::inet_aton(host.c_str(), &v4.sin_addr) != 0) {
    v4.sin_family = AF_INET;
    std::memcpy(&storage, &v4, sizeof(v4));
    return storage;
  }
  sockaddr_in6 v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    std::memcpy(&storage, &v6, sizeof(v6));
    return storage;
  }
  return std::nullopt;
}

const sockaddr* asSocketAddress(const sockaddr_storage& storage) {
  return reinterpret_cast<const sockaddr*>(&storage);
}

// Whether a host text names this machine whatever any resolver says.
bool namesThisMachine(const std::string& text) {
  const std::string host = Core::lowerAscii(text);
  const std::string_view name = std::string_view(host).substr(0, host.find_last_not_of('.') + 1);
  if (name == "localhost" || name.ends_with(".localhost")) return true;
  const auto address = literalAddress(host);
  return address && IsLoopbackOrUnspecified(asSocketAddress(*address), sizeof(*address));
}

// What the public rule never connects to: this machine, link-local addresses, and addresses that
// no server has.
bool refusedByPublicRule(const sockaddr* address, socklen_t length) {
  return IsThisMachineAddress(address, length) || IsNeverAServerAddress(address, length);
}

// Whether a host text is an address the public rule refuses, which a proxy would reach on the
// rule's behalf: the connect-time check sees only the proxy.
bool refusedAddressText(const std::string& host) {
  const auto address = literalAddress(host);
  return address && refusedByPublicRule(asSocketAddress(*address), sizeof(*address));
}

bool isLocal(const Url& url, const std::string& curlReading) {
  return url.isLoopbackHost() || namesThisMachine(url.host()) || namesThisMachine(curlReading);
}

// No percent-escape, no byte that libcurl would decode or convert to another name.
bool plainAsciiHost(const std::string& host) {
  return std::all_of(host.begin(), host.end(),
                     [](unsigned char c) { return c > 0x20 && c < 0x7f && c != '%'; });
}

}  // namespace

bool IsLocalHost(const Url& url) {
  if (!url.isValid()) return false;
  return isLocal(url, curlHost(url).value_or(url.host()));
}

bool IsAllowedUrl(const Url& url, TargetRule rule) {
  if (!url.isValid()) return false;
  const auto curlReading = curlHost(url);
  if (!curlReading) return false;
  const std::string scheme = Core::lowerAscii(url.scheme());
  const bool local = isLocal(url, *curlReading);
  if (rule == TargetRule::PublicHttps) {
    return scheme == "https" && !local && plainAsciiHost(url.encodedHost()) &&
           plainAsciiHost(*curlReading) && !refusedAddressText(url.host()) &&
           !refusedAddressText(*curlReading);
  }
  return scheme == "https" || (scheme == "http" && local);
}

bool IsAllowedAddress(const sockaddr* address, socklen_t length, TargetRule rule) {
  return rule != TargetRule::PublicHttps || !refusedByPublicRule(address, length);
}

TargetRule ProcessTargetRule() { return g_processRule.load(); }

void SetProcessTargetRule(TargetRule rule) { g_processRule.store(rule); }

const char* RefusalReason(TargetRule rule) {
  return rule == TargetRule::PublicHttps
             ? "only https to a server that is not this machine is allowed"
             : "only https, or http to a loopback host, is allowed";
}

}  // namespace Orvane::Networking
