#pragma once

#include <string>
#include <vector>

#include "tests/support/LoopbackHttpServer.h"

namespace Orvane::Test {

// A loopback identity service: a LoopbackHttpServer whose answers are scripted by paths relative
// to its base URL ("/used/abc", "/generate", "/link/batch"). Unscripted paths answer 404 "not
// found". Safe for concurrent use, like the server beneath it.
class IdentityServer {
 public:
  static constexpr const char* kBasePath = "/api/v1/uid";

  // The base URL to give the identity client: "http://127.0.0.1:<port>/api/v1/uid".
  std::string baseUrl() const;

  // Every request to `path` gets `json` with `status` as an application/json answer.
  void answer(const std::string& path, std::string json, int status = 200);
  // Every request to `path` gets `reply`.
  void reply(const std::string& path, Reply reply);

  // The requests received, in arrival order, and their paths relative to the base URL.
  std::vector<RecordedRequest> requests() const;
  std::vector<std::string> paths() const;

  LoopbackHttpServer& http() { return server_; }

 private:
  LoopbackHttpServer server_;
};

}  // namespace Orvane::Test
