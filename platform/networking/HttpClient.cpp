#include "platform/networking/HttpClient.h"

#include <stdexcept>

#include "platform/networking/CurlHttpClient.h"

namespace Orvane::Networking {

std::unique_ptr<IHttpClient> createHttpClient(HttpClientType type, ClientSettings settings) {
  if (type != HttpClientType::Curl) throw std::logic_error("Unknown HTTP client type");
  return std::make_unique<CurlHttpClient>(std::move(settings));
}

}  // namespace Orvane::Networking
