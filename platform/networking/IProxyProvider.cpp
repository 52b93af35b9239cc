#include "platform/networking/IProxyProvider.h"

#include <array>
#include <string_view>

namespace Orvane::Networking {

std::string proxyUrl(const IProxyProvider::Proxy& proxy) {
  static constexpr std::array<std::string_view, 5> kSchemes{"", "http", "https", "socks4",
                                                            "socks5"};
  if (proxy.type <= IProxyProvider::Proxy::None ||
      proxy.type >= static_cast<int>(kSchemes.size()) || proxy.host.empty()) {
    return {};
  }
  const bool ipv6 = proxy.host.find(':') != std::string::npos;
  return std::string(kSchemes[proxy.type]) + "://" + (ipv6 ? "[" + proxy.host + "]" : proxy.host) +
         ":" + std::to_string(proxy.port);
}

void useProxy(Options& options, const IProxyProvider::Proxy& proxy) {
  options.proxy = proxyUrl(proxy);
  options.proxyUser = proxy.user;
  options.proxyPassword = proxy.password;
}

}  // namespace Orvane::Networking
