#pragma once

#include <string>

#include "platform/networking/Options.h"
#include "platform/networking/Request.h"
#include "platform/networking/Response.h"

namespace Orvane::Networking {

// A synchronous HTTP client. Safe for concurrent use: several threads may call one client at once.
// The Options callbacks run on the calling thread, inside the call. Transport failures come back in
// Response::error; a local failure (out of resources) may throw std::runtime_error.
class IHttpClient {
 public:
  virtual ~IHttpClient() = default;

  virtual Response get(const Request& request, const Options& options) = 0;
  // Like get, without a body.
  virtual Response head(const Request& request, const Options& options) = 0;
  // Sends `body` as is; the request's headers say its Content-Type.
  virtual Response post(const Request& request, const std::string& body,
                        const Options& options) = 0;
};

}  // namespace Orvane::Networking
