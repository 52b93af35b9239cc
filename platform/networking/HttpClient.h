#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/networking/IHttpClient.h"

namespace Orvane::Networking {

enum class HttpClientType : int {
  Curl = 0,
};

// Settings fixed for the life of a client.
struct ClientSettings {
  // PEM file of the certificate authorities to trust instead of the system's (tests pass their
  // own authority); empty = the system's store.
  std::string caBundlePath;
  // Largest reply body kept in memory when Options::write is not set; a larger one ends the
  // request with NETWORK_RECEIVE_ERROR.
  std::size_t maxBodyBytes = 64 * 1024 * 1024;
};

// A new client over libcurl. Every request must pass IsAllowedUrl under the process's target rule
// (UrlPolicy.h), read at each request, and every connection it opens to a target (not to a proxy)
// IsAllowedAddress; it verifies the TLS peer and host name; redirects follow the same rules hop by
// hop. A refused request ends with UNSUPPORTED_PROTOCOL. Throws
// std::logic_error for an unknown type and std::runtime_error when libcurl cannot be initialised.
std::unique_ptr<IHttpClient> createHttpClient(HttpClientType type = HttpClientType::Curl,
                                              ClientSettings settings = {});

}  // namespace Orvane::Networking
