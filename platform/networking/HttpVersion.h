#pragma once

namespace Orvane::Networking {

// The HTTP version a request asks for. Default lets the transport choose (HTTP/2 over TLS when the
// server offers it, else HTTP/1.1).
enum class HttpVersion : int {
  Default = 0,
  Http1_0 = 1,
  Http1_1 = 2,
  Http2 = 3,
  Http2OverTls = 4,
};

}  // namespace Orvane::Networking
