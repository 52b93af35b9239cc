#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Orvane::Test {

// A tunnelling HTTP proxy on 127.0.0.1 (never any other address), on an ephemeral port, running on
// its own threads from construction until stop() or destruction. It answers only CONNECT: every
// tunnel, whatever host and port it names, ends at 127.0.0.1:`targetPort`, so that a client reaches
// a loopback server under a name that is not this machine's (TestCertificates::kOutsideServerName).
// With `credentials` set, a CONNECT without "Proxy-Authorization: Basic <user:password in base64>"
// gets 407 with a Basic challenge and the connection is closed, as a company proxy does.
//
// All members are safe to call from any thread, also while tunnels are open.
//
//   Test::LoopbackConnectProxy proxy(server.port(), {{"user", "secret"}});
//   options.proxy = proxy.url();
class LoopbackConnectProxy {
 public:
  struct Credentials {
    std::string user;
    std::string password;
  };

  // A CONNECT request as the proxy received it.
  struct Connect {
    std::string target;                        // "host:port" of the request line
    std::optional<std::string> authorization;  // the Proxy-Authorization value, if any
    bool admitted = false;                     // a tunnel was opened
  };

  // Throws std::runtime_error when no port can be bound.
  explicit LoopbackConnectProxy(int targetPort,
                                std::optional<Credentials> credentials = std::nullopt);
  // Stops the proxy.
  ~LoopbackConnectProxy();
  LoopbackConnectProxy(const LoopbackConnectProxy&) = delete;
  LoopbackConnectProxy& operator=(const LoopbackConnectProxy&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>".
  std::string url() const;
  // Every CONNECT received so far, in arrival order.
  std::vector<Connect> connects() const;

  // Closes every tunnel, stops accepting and joins the proxy's threads. Later calls do nothing.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::Test
