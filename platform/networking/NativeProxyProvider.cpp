#include "platform/networking/NativeProxyProvider.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/base/AsciiText.h"
#include "platform/networking/Url.h"
#include "platform/networking/UrlPolicy.h"

namespace Orvane::Networking {
namespace {

constexpr std::array<const char*, 4> kHttpsVariables{"https_proxy", "HTTPS_PROXY", "all_proxy",
                                                     "ALL_PROXY"};
constexpr std::array<const char*, 3> kHttpVariables{"http_proxy", "all_proxy", "ALL_PROXY"};
constexpr std::array<const char*, 2> kNoProxyVariables{"no_proxy", "NO_PROXY"};
constexpr int kDefaultSocksPort = 1080;

struct SchemeType {
  std::string_view scheme;
  int type;
};
constexpr std::array kProxySchemes{
    SchemeType{"http", IProxyProvider::Proxy::Http},
    SchemeType{"https", IProxyProvider::Proxy::Https},
    SchemeType{"socks4", IProxyProvider::Proxy::Socks4},
    SchemeType{"socks4a", IProxyProvider::Proxy::Socks4},
    SchemeType{"socks5", IProxyProvider::Proxy::Socks5},
    SchemeType{"socks5h", IProxyProvider::Proxy::Socks5},
};

std::string_view trimmed(std::string_view text) { return Core::trimmed(text, " \t"); }

template <std::size_t N>
std::optional<std::string> firstSet(const NativeProxyProvider::Environment& environment,
                                    const std::array<const char*, N>& names) {
  for (const char* name : names) {
    auto value = environment(name);
    if (value && !trimmed(*value).empty()) return std::string(trimmed(*value));
  }
  return std::nullopt;
}

bool inCidr(const std::string& host, std::string_view block) {
  const auto slash = block.find('/');
  in_addr address{}, network{};
  if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
  if (inet_pton(AF_INET, std::string(block.substr(0, slash)).c_str(), &network) != 1) return false;
  const std::string_view prefix = block.substr(slash + 1);
  int bits = -1;
  const auto [end, error] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), bits);
  if (error != std::errc() || end != prefix.data() + prefix.size() || bits < 0 || bits > 32) {
    return false;
  }
  const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
  return (ntohl(address.s_addr) & mask) == (ntohl(network.s_addr) & mask);
}

bool excluded(const std::string& host, std::string_view noProxy) {
  while (!noProxy.empty()) {
    const auto comma = noProxy.find(',');
    std::string entry = Core::lowerAscii(trimmed(noProxy.substr(0, comma)));
    noProxy = comma == std::string_view::npos ? std::string_view() : noProxy.substr(comma + 1);
    if (entry == "*") return true;
    if (entry.find('/') != std::string::npos) {
      if (inCidr(host, entry)) return true;
      continue;
    }
    if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']') {
      entry = entry.substr(1, entry.size() - 2);
    }
    if (entry.empty()) continue;
    if (host == entry) return true;
    if (host.size() > entry.size() && host.ends_with(entry) &&
        host[host.size() - entry.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

IProxyProvider::Proxy parseProxy(std::string text) {
  if (text.find("://") == std::string::npos) text = "http://" + text;
  const Url url(text, Url::ParsingMode::Reference);
  IProxyProvider::Proxy proxy;
  const std::string scheme = Core::lowerAscii(url.scheme());
  for (const auto& entry : kProxySchemes) {
    if (entry.scheme == scheme) proxy.type = entry.type;
  }
  proxy.host = url.host();
  if (proxy.type == IProxyProvider::Proxy::None || proxy.host.empty()) return {};
  proxy.port = url.port();
  if (proxy.port == 0) proxy.port = kDefaultSocksPort;
  proxy.user = url.user();
  proxy.password = url.password();
  return proxy;
}

}  // namespace

struct NativeProxyProvider::Impl {
  Environment environment;
};

NativeProxyProvider::NativeProxyProvider()
    : NativeProxyProvider([](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
      }) {}

NativeProxyProvider::NativeProxyProvider(Environment environment)
    : impl_(std::make_unique<const Impl>(Impl{std::move(environment)})) {}

NativeProxyProvider::~NativeProxyProvider() = default;

IProxyProvider::Proxy NativeProxyProvider::getProxy(const std::string& url) const {
  const Url target(url);
  if (!target.isValid() || IsLocalHost(target)) return {};
  const bool secure = Core::lowerAscii(target.scheme()) == "https";
  const auto value = secure ? firstSet(impl_->environment, kHttpsVariables)
                            : firstSet(impl_->environment, kHttpVariables);
  if (!value) return {};
  const auto noProxy = firstSet(impl_->environment, kNoProxyVariables);
  if (noProxy && excluded(Core::lowerAscii(target.host()), *noProxy)) return {};
  return parseProxy(*value);
}

}  // namespace Orvane::Networking
