#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/networking/HttpVersion.h"

namespace Orvane::Networking {

// How to carry out one request. Fill it by field name (designated initializers, in declaration
// order), leaving out what keeps its default: positions are not part of the contract.
struct Options {
  // A transfer slower than this many bytes per second for lowSpeedTimeMilliseconds is ended
  // (OPERATION_TIMEDOUT); 0 switches the rule off.
  std::uint32_t lowSpeedLimitBytesPerSecond = 1024;
  // Time allowed to connect (TCP and TLS), in seconds; 0 = the transport's default.
  std::uint32_t connectTimeoutSeconds = 5;
  // Limit for the whole request, redirects included, in microseconds; 0 = none.
  std::uint64_t timeoutMicroseconds = 0;
  // Follow 301, 302, 303, 307 and 308 answers; each hop must pass the same URL rule as the first.
  bool followRedirects = true;
  // Redirects followed at most; one more ends the request with TOO_MANY_REDIRECTS.
  std::uint32_t maxRedirects = 50;
  // See lowSpeedLimitBytesPerSecond; rounded up to whole seconds.
  std::uint64_t lowSpeedTimeMilliseconds = 20000;
  bool tcpKeepAlive = true;
  HttpVersion httpVersion = HttpVersion::Default;
  // Proxy URL ("http://h:p", "https://...", "socks4://...", "socks5://..."); empty = direct.
  // Targets that IsLocalHost calls local never go through a proxy.
  std::string proxy{};
  // Opt-outs of TLS peer and host verification. They are not honoured: verification stays on and a
  // set flag only logs a warning.
  bool sslSkipPeerVerification = false;
  bool sslSkipHostVerification = false;
  // Called on the calling thread about once a second and whenever data moves; true ends the request
  // with REQUEST_CANCELLED.
  std::function<bool()> abort{};
  // Bytes received so far and the expected total (0 while unknown), on the calling thread, each
  // time one of them changes.
  std::function<void(std::uint64_t received, std::uint64_t total)> progress{};
  // When set, receives the reply body chunk by chunk, in order, on the calling thread, and the
  // Response's body stays empty. Bodies of redirect answers that are followed are not passed on.
  std::function<void(std::string_view chunk)> write{};
  // Size of the receive buffer, so also the largest chunk handed to `write`; 0 = the transport's
  // default (16 KiB). Large bodies stream with fewer, larger writes when it is bigger.
  std::uint32_t receiveBufferBytes = 0;
  // The credentials `proxy` wants, as they are (not percent-encoded); both empty = none. Kept out
  // of the proxy URL so that no text naming the proxy holds them; never logged.
  std::string proxyUser{};
  std::string proxyPassword{};
};

}  // namespace Orvane::Networking
