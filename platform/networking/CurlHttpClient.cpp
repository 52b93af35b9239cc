#include "platform/networking/CurlHttpClient.h"

#include "platform/networking/CurlTransfer.h"

namespace Orvane::Networking {

struct CurlHttpClient::Impl {
  ClientSettings settings;

  Response run(CurlTransfer::Method method, const Request& request, const std::string& body,
               const Options& options) const {
    return CurlTransfer(settings, options).run(method, request, body);
  }
};

// libcurl is loaded and initialised by the first transfer, not here: a client made at start-up
// costs nothing until it is used.
CurlHttpClient::CurlHttpClient(ClientSettings settings)
    : impl_(std::make_unique<const Impl>(Impl{std::move(settings)})) {}

CurlHttpClient::~CurlHttpClient() = default;

Response CurlHttpClient::get(const Request& request, const Options& options) {
  return impl_->run(CurlTransfer::Method::Get, request, {}, options);
}

Response CurlHttpClient::head(const Request& request, const Options& options) {
  return impl_->run(CurlTransfer::Method::Head, request, {}, options);
}

Response CurlHttpClient::post(const Request& request, const std::string& body,
                              const Options& options) {
  return impl_->run(CurlTransfer::Method::Post, request, body, options);
}

}  // namespace Orvane::Networking
