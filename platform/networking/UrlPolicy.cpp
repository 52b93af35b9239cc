#include "platform/networking/UrlPolicy.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/AsciiText.h"
#include "platform/networking/CurlLibrary.h"
#include "platform/networking/MachineAddress.h"

namespace Orvane::Networking {
namespace {

std::atomic<TargetRule> g_processRule{TargetRule::LocalAllowed};

// Why UrlRefusal refuses, each after "refused: " in a log line.
constexpr std::string_view kNotHttpUrl = "not a valid http or https URL";
constexpr std::string_view kPlainHttpToOtherHost = "plain http is allowed only to a loopback host";
constexpr std::string_view kPlainHttp = "plain http is not allowed: only https";
constexpr std::string_view kThisMachine = "its host is this machine";
constexpr std::string_view kUnplainHost =
    "its host holds percent-escapes or characters outside printable ASCII";
constexpr std::string_view kRefusedAddress =
    "its host is an address of this machine, a link-local one or one that no server has";

struct CurlUrlDeleter {
  void operator()(CURLU* handle) const { CurlUrlCleanup(handle); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { CurlFree(text); }
};

// How libcurl reads `url`: the host it connects to, or its parser's code for a text it refuses.
struct CurlReading {
  std::optional<std::string> host;
  CURLUcode refusal = CURLUE_OK;
};

// libcurl's own parser's reading of the text the HTTP client hands it, with the flags its
// transfers parse with (percent-escapes decoded, an IPv6 address in brackets). Without libcurl no
// request can be made, and Boost.URL's reading stands alone.
CurlReading curlHost(const Url& url) {
  const std::unique_ptr<CURLU, CurlUrlDeleter> handle(CurlUrl());
  if (!handle) return {url.host()};
  const CURLUcode set = CurlUrlSet(handle.get(), CURLUPART_URL, url.toString().c_str(),
                                   CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
  if (set != CURLUE_OK) return {std::nullopt, set};
  char* host = nullptr;
  const CURLUcode got = CurlUrlGet(handle.get(), CURLUPART_HOST, &host, 0);
  if (got != CURLUE_OK) return {std::nullopt, got};
  const std::unique_ptr<char, CurlTextDeleter> owned(host);
  return {std::string(owned.get())};
}

// Why libcurl refuses a text that Boost.URL reads: the cases a written URL runs into, by code.
constexpr std::array<std::pair<CURLUcode, std::string_view>, 4> kCurlRefusals{{
    {CURLUE_BAD_PORT_NUMBER, "port out of range (above 65535)"},
    {CURLUE_BAD_HOSTNAME, "host name that libcurl does not read"},
    {CURLUE_NO_HOST, "no host that libcurl reads"},
    {CURLUE_BAD_IPV6, "IPv6 address that libcurl does not read"},
}};

std::string curlRefusalText(CURLUcode code) {
  for (const auto& [known, text] : kCurlRefusals) {
    if (known == code) return std::string(text);
  }
  return "not a URL that libcurl reads (URL error " + std::to_string(static_cast<int>(code)) + ")";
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
  return isLocal(url, curlHost(url).host.value_or(url.host()));
}

std::optional<std::string> UrlRefusal(const Url& url, TargetRule rule) {
  if (!url.isValid()) return std::string(kNotHttpUrl);
  const CurlReading reading = curlHost(url);
  if (!reading.host) return curlRefusalText(reading.refusal);
  const std::string& curlReading = *reading.host;
  const std::string scheme = Core::lowerAscii(url.scheme());
  if (scheme != "https" && scheme != "http") return std::string(kNotHttpUrl);
  const bool local = isLocal(url, curlReading);
  if (rule == TargetRule::LocalAllowed) {
    if (scheme == "http" && !local) return std::string(kPlainHttpToOtherHost);
    return std::nullopt;
  }
  if (scheme != "https") return std::string(kPlainHttp);
  if (local) return std::string(kThisMachine);
  if (!plainAsciiHost(url.encodedHost()) || !plainAsciiHost(curlReading)) {
    return std::string(kUnplainHost);
  }
  if (refusedAddressText(url.host()) || refusedAddressText(curlReading)) {
    return std::string(kRefusedAddress);
  }
  return std::nullopt;
}

bool IsAllowedUrl(const Url& url, TargetRule rule) { return !UrlRefusal(url, rule); }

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
