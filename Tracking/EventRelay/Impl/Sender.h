#pragma once

#include <memory>
#include <string>
#include <utility>

#include "Tracking/EventRelay/ISender.h"
#include "platform/networking/HttpVersion.h"
#include "platform/networking/IHttpClient.h"
#include "platform/networking/Url.h"

namespace Orvane::Tracking::Instant {

// Posts batch bodies as application/json to the statistics URL, with one extra header (none when
// its name is empty), the system proxy and the given HTTP version, within 30 seconds a request.
class Sender final : public ISender {
 public:
  // A null `client` means a new libcurl client.
  Sender(const Networking::Url& url, const std::pair<std::string, std::string>& header,
         Networking::HttpVersion httpVersion,
         const std::shared_ptr<Networking::IHttpClient>& client);

  SendResult send(const std::string& body) override;

  RateLimitInfo parseHeaders(const Networking::Headers& headers) const;
  ServerAnswer parseAnswer(const std::string& body) const;

 private:
  const Networking::Url url_;
  std::shared_ptr<Networking::IHttpClient> client_;
};

}  // namespace Orvane::Tracking::Instant
