#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/LoopbackHttpServer.h"

namespace Orvane::Demo {

// The servers an installer run talks to, on 127.0.0.1 only, made on the spot: the configuration
// ("/config.json"), the four splash images ("/images/<page>.png"), the product images
// ("/products/<id>.dmg", tar archives compressed with bzip2 -1), a statistics endpoint
// ("/statistics") and an identity service ("/api/v1/uid/..."), both of which record what they get.
// The servers stop with the object. Safe for concurrent use, like the servers beneath it.
class DemoSite {
 public:
  struct Options {
    // One product per identifier, installed in this order.
    std::vector<std::string> products{"framewright"};
    // Serve over HTTPS with a certificate made for this run (caFile() tells whom to trust).
    bool https = false;
    // Requests of each product image that are dropped before it is served.
    int productDrops = 0;
  };

  explicit DemoSite(const Options& options);
  ~DemoSite();
  DemoSite(const DemoSite&) = delete;
  DemoSite& operator=(const DemoSite&) = delete;

  std::string configUrl() const;
  // The base URL of the identity service ("http://127.0.0.1:<port>/api/v1/uid").
  std::string identityUrl() const;
  // The certificate authority of the HTTPS site; empty for plain HTTP.
  std::filesystem::path caFile() const;
  // The files each product unpacks to (relative path -> content).
  static std::vector<std::pair<std::string, std::string>> productFiles(const std::string& id);

  std::vector<Test::RecordedRequest> statisticsRequests() const;
  std::vector<Test::RecordedRequest> identityRequests() const;
  std::size_t productRequests(const std::string& id) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::Demo
