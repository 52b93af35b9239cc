#pragma once

#include <string>

#include "platform/networking/Options.h"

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
    // What the proxy asks the client to authenticate with, percent-decoded; empty when nothing.
    // Secrets: proxyUrl and log lines leave them out.
    std::string user{};
    std::string password{};
  };

  virtual ~IProxyProvider() = default;

  // The proxy for `url`; type None for a direct connection (also for a URL that does not parse).
  virtual Proxy getProxy(const std::string& url) const = 0;
};

// The proxy as an URL for Options::proxy ("socks5://h:1080", "http://[::1]:3128"), without its
// credentials; empty for None or an unknown type.
std::string proxyUrl(const IProxyProvider::Proxy& proxy);

// Makes `options` go through `proxy`: Options::proxy gets proxyUrl(proxy) and the proxy credentials
// get the proxy's user and password.
void useProxy(Options& options, const IProxyProvider::Proxy& proxy);

}  // namespace Orvane::Networking
