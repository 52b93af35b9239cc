#pragma once

#include <memory>

#include "platform/networking/HttpClient.h"

namespace Orvane::Networking {

// IHttpClient over libcurl: one easy handle per call, so calls on several threads never share
// transfer state. See createHttpClient for the rules every request follows.
class CurlHttpClient final : public IHttpClient {
 public:
  explicit CurlHttpClient(ClientSettings settings);
  ~CurlHttpClient() override;

  Response get(const Request& request, const Options& options) override;
  Response head(const Request& request, const Options& options) override;
  Response post(const Request& request, const std::string& body, const Options& options) override;

 private:
  struct Impl;
  std::unique_ptr<const Impl> impl_;
};

}  // namespace Orvane::Networking
