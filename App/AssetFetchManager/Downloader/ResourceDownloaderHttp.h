#pragma once

#include <boost/intrusive_ptr.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "App/AssetFetchManager/Downloader/INetworkStateChecker.h"
#include "App/AssetFetchManager/IResourceDownloader.h"
#include "platform/networking/HttpVersion.h"
#include "platform/networking/IHttpClient.h"
#include "platform/networking/IProxyProvider.h"
#include "platform/tracking/IApplicationTracker.h"

namespace Orvane::App {

// Bounds of one HTTP transfer of ResourceDownloaderHttp.
struct HttpTransferLimits {
  // A transfer slower than this for lowSpeedTime ends as timed out (a lost connection).
  std::uint32_t lowSpeedBytesPerSecond = 1024;
  std::chrono::milliseconds lowSpeedTime{20000};
  // The whole request, redirects included, ends as timed out (a lost connection) after this long,
  // so that a transfer trickling just above the low-speed rule ends too.
  std::chrono::microseconds totalTime{3600000000};
  std::chrono::seconds maxRetryAfter{60};
  // Progress is reported at most this often (and at the end).
  std::chrono::milliseconds progressInterval{100};
};

// Downloads over HTTP(S): a cache copy when one is given, an optional header-only request whose
// answer a header check judges, then a GET streamed straight into a private temporary file that is
// renamed onto moveDestination only when the body is complete and the answer was a success (2xx).
// After every GET and every Last-Modified request a "CONNECTION_METRICS" event goes to the
// tracker. Stalls are bounded by a low-speed rule, and every request by a total time limit of an
// hour. A reply that announces a body past the descriptor's bound (maxBytes) is stopped on its
// header, one that grows past it as soon as it does; either ends as Cancelled. A 429 or 503 answer
// with Retry-After is held back that long (at most maxRetryAfter) before it is reported as a lost
// connection, so the retry comes when the server asked. Safe for concurrent use; nothing is thrown
// out of exec.
class ResourceDownloaderHttp : public IResourceDownloader {
 public:
  // Opt-outs of TLS verification; the networking layer keeps verification on regardless.
  struct SslSettings {
    bool skipPeerVerification = false;
    bool skipHostVerification = false;
  };

  using TransferLimits = HttpTransferLimits;

  // `tracker` may be null (no metrics).
  ResourceDownloaderHttp(std::shared_ptr<Networking::IHttpClient> client,
                         std::shared_ptr<Networking::IProxyProvider> proxyProvider,
                         std::shared_ptr<INetworkStateChecker> networkStateChecker,
                         boost::intrusive_ptr<Tracking::IApplicationTracker> tracker,
                         const std::map<std::string, std::string>& extraHeaders,
                         SslSettings sslSettings, Networking::HttpVersion httpVersion,
                         TransferLimits limits = {});
  // Aborts running transfers first.
  ~ResourceDownloaderHttp() override;
  ResourceDownloaderHttp(const ResourceDownloaderHttp&) = delete;
  ResourceDownloaderHttp& operator=(const ResourceDownloaderHttp&) = delete;

  ResultTask exec(const Task& task) const override;
  void abort() override;
  std::time_t requestLastModified(const ResourceDescriptor* descriptor) const override;

  // serverBaseUrl and serverRelativePath joined with exactly one "/".
  static std::string url(const ResourceDescriptor& descriptor);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::App
