#pragma once

#include <string>

namespace Orvane::Networking {

// Tells which proxy, if any, carries requests to a URL. Implementations are safe for concurrent
// use.
class IProxyProvider {
 public:
  struct Proxy {
    // Values of `type`; any other value means no proxy.
    enum Type : int { None = 0, Http = 1, Https = 2, Socks4 = 3, Socks5 = 4 };
    int type = None;
    std::string host;  // a name or an address, IPv6 without brackets
    int port = 0;
  };

  virtual ~IProxyProvider() = default;

  // The proxy for `url`; type None for a direct connection (also for a URL that does not parse).
  virtual Proxy getProxy(const std::string& url) const = 0;
};

// The proxy as an URL for Options::proxy ("socks5://h:1080", "http://[::1]:3128"); empty for None
// or an unknown type.
std::string proxyUrl(const IProxyProvider::Proxy& proxy);

}  // namespace Orvane::Networking
