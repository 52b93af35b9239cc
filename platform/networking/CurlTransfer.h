#pragma once

#include <memory>
#include <string>

#include "platform/networking/HttpClient.h"

namespace Orvane::Networking {

// One request on its own libcurl easy handle, redirects followed by hand so that every hop passes
// the URL rule. Used once, on one thread.
class CurlTransfer {
 public:
  enum class Method { Get, Head, Post };

  // Both references must outlive the transfer.
  CurlTransfer(const ClientSettings& settings, const Options& options);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // `body` is sent with Method::Post only. Throws std::runtime_error when no easy handle can be
  // made.
  Response run(Method method, const Request& request, const std::string& body);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Initialises libcurl once per process and ignores SIGPIPE (a peer closing a TLS connection must
// not end the process). Throws std::runtime_error when libcurl cannot be initialised.
void ensureCurlInitialised();

}  // namespace Orvane::Networking
