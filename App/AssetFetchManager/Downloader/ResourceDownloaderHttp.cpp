/*
 * Runs one download attempt per exec call, from a local cache file or over HTTP, and turns the
 * outcome into a result code. A HEAD request may come first, whose headers decide whether to skip,
 * cancel or go on. The GET streams its body into a temporary file, which is moved to the
 * destination only after the size bound, write errors, transport error, status and offline state
 * were judged. The client's callbacks and that judgement meet in an Attempt record: write and
 * progress callbacks clear its ok flag, the abort callback reads it.
 */
#include "App/AssetFetchManager/Downloader/ResourceDownloaderHttp.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <atomic>
#include <ctime>
#include <optional>
#include <thread>

#include "App/AssetFetchManager/Impl/ConnectionMetrics.h"
#include "App/AssetFetchManager/Impl/FileUtils.h"
#include "App/AssetFetchManager/Impl/TemporaryFile.h"
#include "platform/crash/TrackException.h"
#include "platform/networking/LogSafe.h"

namespace Orvane::App {
namespace {

using Networking::ErrorCode;
using Clock = std::chrono::steady_clock;

constexpr const char* kMetricsEvent = "CONNECTION_METRICS";
constexpr const char* kOfflineSuffix = " (App OFFLINE mode activated!)";
constexpr std::uint32_t kConnectTimeoutSeconds = 5;
constexpr std::uint32_t kConnectTimeoutViaProxySeconds = 20;
constexpr std::uint32_t kMaxRedirects = 3;
// Large receive chunks: fewer write calls for big bodies.
constexpr std::uint32_t kReceiveBufferBytes = 256 * 1024;
constexpr std::size_t kCopyChunkBytes = 1024 * 1024;
constexpr std::chrono::milliseconds kAbortPollInterval{100};

// The error value for outcomes that were not decided by a GET response, such as cache copies and
// decisions on HEAD headers.
Networking::Error noRequest() { return Networking::Error{}; }

bool isSuccessStatus(int status) { return status >= 200 && status < 300; }

// The server asks to come back later: worth a retry from the lost-connection budget.
bool isComeBackLaterStatus(int status) { return status == 429 || status == 503; }

// Failures with these codes are returned as ConnectionLost even when the state checker reports the
// machine as online.
bool isConnectionProblem(ErrorCode code) {
  return code == ErrorCode::HOST_RESOLUTION_FAILURE || code == ErrorCode::OPERATION_TIMEDOUT;
}

IErrorHandler::DownloaderErrorCode downloaderErrorCode(ErrorCode code) {
  const int value = static_cast<int>(code);
  // The number is carried over unchanged from 1 to 16, so both enums have to agree in that range;
  // a 17, like every other value outside it, becomes Other.
  return value >= 1 && value <= 16 ? static_cast<IErrorHandler::DownloaderErrorCode>(value)
                                   : IErrorHandler::Other;
}

// Retry-After as delta-seconds or an HTTP date; nothing when absent or unreadable.
std::optional<std::chrono::seconds> retryAfter(const Networking::Response& response) {
  const auto found = response.headers.find("Retry-After");
  if (found == response.headers.end()) return std::nullopt;
  const std::string& value = found->second;
  if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos) {
    // Cutting to nine digits keeps stoll from throwing on a number out of range: "12345678901" is
    // read as 123456789 seconds, and the caller caps the wait anyway.
    return std::chrono::seconds(std::stoll(value.substr(0, 9)));
  }
  std::tm date{};
  if (::strptime(value.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &date) == nullptr) return std::nullopt;
  // timegm reads the fields as UTC; mktime would shift them by the local time zone. A date that
  // has already passed gives 0, so no wait.
  const std::time_t when = ::timegm(&date);
  const std::time_t now = std::time(nullptr);
  return std::chrono::seconds(when > now ? when - now : 0);
}

IHeadersValidator::HeaderBlocks headerBlocks(const Networking::Response& response) {
  IHeadersValidator::HeaderBlocks blocks;
  for (const auto& block : response.getAllHeaders()) {
    auto& map = blocks.emplace_back();
    // A header name cannot contain a colon, so these three keys cannot clash with a header the
    // server sent.
    map[":status:"] = block.statusText;
    map[":code:"] = block.code;
    map[":reason:"] = block.reason;
    // try_emplace keeps the first value when a name occurs again in the block, where an assignment
    // would keep the last.
    for (const auto& [name, value] : block.headers) map.try_emplace(name, value);
  }
  return blocks;
}

}  // namespace

// Apart from the abort flag the members are const, so concurrent exec calls change nothing shared
// in this object. What changes during a transfer lives in an Attempt on the calling thread's
// stack.
class ResourceDownloaderHttp::Impl {
 public:
  Impl(std::shared_ptr<Networking::IHttpClient> client,
       std::shared_ptr<Networking::IProxyProvider> proxyProvider,
       std::shared_ptr<INetworkStateChecker> checker,
       boost::intrusive_ptr<Tracking::IApplicationTracker> tracker,
       const std::map<std::string, std::string>& extraHeaders, SslSettings ssl,
       Networking::HttpVersion version, TransferLimits limits)
      : client_(std::move(client)),
        proxyProvider_(std::move(proxyProvider)),
        checker_(std::move(checker)),
        tracker_(std::move(tracker)),
        headers_(extraHeaders.begin(), extraHeaders.end()),
        ssl_(ssl),
        version_(version),
        limits_(limits) {}

  ResultTask exec(const Task& task) const;
  std::time_t requestLastModified(const ResourceDescriptor& descriptor) const;
  void abort() { aborted_ = true; }

 private:
  // The state of one exec call. It refers to the caller's task, and the callbacks given to the
  // client hold its address, so it must outlive the request they are used for.
  struct Attempt {
    const Task& task;
    std::string url;  // for log lines
    // False once writing the body failed or the body passes the descriptor's bound: the transfer
    // is then ended.
    bool ok = true;
    // Tells the two reasons for a false ok apart: a body past the bound ends as Cancelled, a
    // failed write as LocalWriteFailed.
    bool pastBound = false;
    std::uint64_t received = 0;  // bytes of the body, the one past a bound included

    void stopPastBound() {
      pastBound = true;
      ok = false;
    }
  };

  ResultTask copyFromCache(const ResourceDescriptor& descriptor, const std::string& url) const;
  // A returned result ends the attempt. An empty one means go on with the GET, for which the
  // request's URL may have been replaced.
  std::optional<ResultTask> checkHeaders(Attempt& attempt, Networking::Request& request) const;
  ResultTask download(Attempt& attempt, const Networking::Request& request) const;
  enum class Request { Head, Get };
  ResultTask failure(const Attempt& attempt, const Networking::Response& response, Request kind,
                     bool offline) const;
  ResultTask statusFailure(const Attempt& attempt, const Networking::Response& response) const;
  // With an attempt: its cancellation, progress, HTTP version and TLS settings. Without: the plain
  // options of a Last-Modified request.
  Networking::Options options(const std::string& url, Attempt* attempt) const;
  bool shouldStop(const Attempt& attempt) const;
  // The task's error handler; true: treat the failure as a cancellation.
  static bool reportError(const Attempt& attempt, IErrorHandler::DownloaderErrorCode code,
                          int status, const std::string& message) {
    // Without a handler the answer is false, and the failure keeps its own result code.
    return attempt.task.onError &&
           attempt.task.onError(attempt.task.descriptor, code, status, message);
  }
  void waitUnlessStopped(const Attempt& attempt, std::chrono::seconds wait) const;
  bool offline() const { return checker_->getState() == INetworkStateChecker::Offline; }
  void trackMetrics(const Networking::Response& response) const;

  // Set once and not cleared again, so requests made after abort() are told to stop as well.
  std::atomic<bool> aborted_{false};
  const std::shared_ptr<Networking::IHttpClient> client_;
  const std::shared_ptr<Networking::IProxyProvider> proxyProvider_;
  const std::shared_ptr<INetworkStateChecker> checker_;
  const boost::intrusive_ptr<Tracking::IApplicationTracker> tracker_;
  const Networking::Headers headers_;
  const SslSettings ssl_;
  const Networking::HttpVersion version_;
  const TransferLimits limits_;
};

std::string ResourceDownloaderHttp::url(const ResourceDescriptor& descriptor) {
  std::string base = descriptor.serverBaseUrl;
  // Where each side brings at most one slash, the result has exactly one at the seam: "b/c" with
  // "/d" and "b/c/" with "d" both give "b/c/d". An empty base gets no slash, so the path then
  // stands without its leading one.
  if (!base.empty() && base.back() != '/') base += '/';
  std::string_view relative = descriptor.serverRelativePath;
  if (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  return base + std::string(relative);
}

IResourceDownloader::ResultTask ResourceDownloaderHttp::Impl::exec(const Task& task) const {
  const ResourceDescriptor& descriptor = *task.descriptor;
  Attempt attempt{task, ResourceDownloaderHttp::url(descriptor)};
  // The cache is used only while nothing exists at the destination; otherwise the server is asked.
  // Once the copy is chosen, its failure ends the attempt as LocalWriteFailed, with no fallback to
  // the network.
  if (!descriptor.cacheSource.empty() && fileExists(descriptor.cacheSource) &&
      !fileExists(descriptor.moveDestination)) {
    return copyFromCache(descriptor, attempt.url);
  }
  LOG(INFO) << "HTTP download=" << Core::LogSafeUrl(attempt.url);
  Networking::Request request(Networking::Url(attempt.url), headers_);
  if (task.checkHeaders) {
    // The same request object goes on to download, because the header check may have pointed it at
    // another URL.
    if (auto decided = checkHeaders(attempt, request)) return *decided;
  }
  return download(attempt, request);
}

IResourceDownloader::ResultTask ResourceDownloaderHttp::Impl::copyFromCache(
    const ResourceDescriptor& descriptor, const std::string& url) const {
  // Copied into a temporary file first, so that a failed copy never leaves a partial destination.
  TemporaryFile file(descriptor.tempFile, descriptor.moveDestination);
  const auto input = openInputNoexcept(descriptor.cacheSource);
  bool copied = file.ready() && input;
  std::vector<std::uint8_t> buffer(copied ? kCopyChunkBytes : 0);
  while (copied) {
    const auto read = input->Read(buffer.data(), buffer.size());
    if (read == 0) break;
    copied = file.write(std::string_view(reinterpret_cast<const char*>(buffer.data()), read));
  }
  // A read of 0 bytes ends the loop wherever it happens; comparing position and size makes sure
  // the whole file was read before it is moved. Testing copied first also keeps a null input from
  // being dereferenced.
  copied = copied && input->GetPosition() == input->GetSize() && file.moveToDest();
  if (!copied) {
    LOG(WARNING) << "Failed to copy cache: " << descriptor.cacheSource.utf8string() << " -> "
                 << descriptor.moveDestination.utf8string();
    return {LocalWriteFailed, noRequest()};
  }
  LOG(INFO) << "Cached download=" << Core::LogSafeUrl(url)
            << ", cache source: " << descriptor.cacheSource.utf8string();
  return {Success, noRequest()};
}

std::optional<IResourceDownloader::ResultTask> ResourceDownloaderHttp::Impl::checkHeaders(
    Attempt& attempt, Networking::Request& request) const {
  const Networking::Response response = client_->head(request, options(attempt.url, &attempt));
  // Read once after the request, so that the failure branch and the test below judge the same
  // state.
  const bool isOffline = offline();
  if (response.error.code != ErrorCode::SUCCESS) {
    return failure(attempt, response, Request::Head, isOffline);
  }
  if (isOffline) return ResultTask{ConnectionLost, noRequest()};
  // The HEAD status is not judged here: it goes to the callback among the header blocks, and if
  // the attempt goes on, the GET's own status decides.
  switch (attempt.task.checkHeaders(attempt.task.descriptor, headerBlocks(response))) {
    case IHeadersValidator::Action::Skip:
      // Skip counts as Success although nothing was downloaded or moved.
      return ResultTask{Success, noRequest()};
    case IHeadersValidator::Action::Cancel:
      return ResultTask{Cancelled, noRequest()};
    default:
      break;
  }
  if (const auto found = response.info.find("EFFECTIVE_URL"); found != response.info.end()) {
    // The GET starts at the address the HEAD ended at, so redirects already followed are not
    // followed again. Log lines keep using the original address in the attempt.
    request.url = Networking::Url(found->second);
  }
  return std::nullopt;
}

IResourceDownloader::ResultTask ResourceDownloaderHttp::Impl::download(
    Attempt& attempt, const Networking::Request& request) const {
  const ResourceDescriptor& descriptor = *attempt.task.descriptor;
  TemporaryFile file(descriptor.tempFile, descriptor.moveDestination);
  if (!file.ready()) return {GeneralFailure, noRequest()};

  const std::uint64_t bound = descriptor.maxBytes;
  Networking::Options transfer = options(attempt.url, &attempt);
  transfer.write = [&attempt, &file, bound](std::string_view chunk) {
    // The callback returns nothing, so it signals a failure through ok, which the abort callback
    // reads. Chunks that still arrive before the client stops are dropped here.
    if (!attempt.ok) return;
    attempt.received += chunk.size();
    // With a bound of 100, chunks of 60 and 50 bytes give 60, which is written, then 110, which is
    // not and stops the transfer. Exactly 100 bytes pass, and a bound of 0 means no limit.
    if (bound != 0 && attempt.received > bound) {
      attempt.stopPastBound();
    } else if (!file.write(chunk)) {
      attempt.ok = false;
    }
  };
  // The size a reply announces (Content-Length) comes with the first progress report: a body
  // announced past the bound is stopped there instead of being read up to the bound.
  transfer.progress = [&attempt, bound, report = std::move(transfer.progress)](
                          std::uint64_t received, std::uint64_t total) {
    // This wrapper is installed even when the task has no progress callback and report is empty,
    // so the announced size is checked either way.
    if (bound != 0 && total > bound) {
      attempt.stopPastBound();
    } else if (report) {
      report(received, total);
    }
  };
  const Networking::Response response = client_->get(request, transfer);
  trackMetrics(response);
  // The bound and the write error are judged before response.error: clearing ok makes the client
  // stop, and the error it gives for that would hide the real cause.
  if (attempt.pastBound) {
    const std::string why = fmt::format("the body passes {} bytes", bound);
    LOG(WARNING) << "request=" << Core::LogSafeUrl(attempt.url) << " stopped: " << why
                 << "; nothing kept";
    return {Cancelled, {ErrorCode::NETWORK_RECEIVE_ERROR, "Stopped: " + why}};
  }
  if (!attempt.ok) {
    LOG(WARNING) << "request=" << Core::LogSafeUrl(attempt.url) << " failed to write output data";
    return {LocalWriteFailed, response.error};
  }
  const bool isOffline = offline();
  if (response.error.code != ErrorCode::SUCCESS) {
    return failure(attempt, response, Request::Get, isOffline);
  }
  // The body of an error reply, such as the page sent with a 404, has gone to the temporary file
  // by now; returning here keeps it from being moved to the destination.
  if (!isSuccessStatus(response.status)) return statusFailure(attempt, response);
  // Judged before the move: a transfer reported as lost never leaves a file behind.
  if (isOffline) return {ConnectionLost, response.error};
  return {file.moveToDest() ? Success : GeneralFailure, response.error};
}

IResourceDownloader::ResultTask ResourceDownloaderHttp::Impl::failure(
    const Attempt& attempt, const Networking::Response& response, Request kind,
    bool isOffline) const {
  const ErrorCode code = response.error.code;
  const std::string what = kind == Request::Head ? "head request=" : "request=";
  // Once a status has arrived its text describes the failure, otherwise the transport's own
  // message does.
  const std::string& message = response.status != 0 ? response.statusText : response.error.message;
  // reportError stands first in the condition so that the handler is told of a cancelled request
  // too; the other order would skip the call.
  const bool handled = reportError(attempt, downloaderErrorCode(code), response.status, message) ||
                       code == ErrorCode::REQUEST_CANCELLED;
  const std::string warning = what + Core::LogSafeUrl(attempt.url) +
                              " failed with error=" + Core::LogSafeText(response.error.message) +
                              (isOffline ? kOfflineSuffix : "");
  // Only the download request's own outcome is reported as the network error.
  const Networking::Error error = kind == Request::Get ? response.error : noRequest();
  // Comes before the handler's answer is used: a timeout stays ConnectionLost even if the handler
  // asked for a cancellation.
  if (isConnectionProblem(code)) {
    LOG(WARNING) << warning;
    return {ConnectionLost, error};
  }
  // shouldStop also ends a transfer when the machine goes offline. If the client reports that as
  // REQUEST_CANCELLED, the offline test keeps it from passing as a cancellation, and it becomes
  // ConnectionLost below.
  if (!isOffline && handled) {
    LOG(INFO) << what << Core::LogSafeUrl(attempt.url) << " was cancelled.";
    return {Cancelled, error};
  }
  LOG(WARNING) << warning;
  return {isOffline ? ConnectionLost : GeneralFailure, error};
}

IResourceDownloader::ResultTask ResourceDownloaderHttp::Impl::statusFailure(
    const Attempt& attempt, const Networking::Response& response) const {
  // The transport succeeded, so response.error holds SUCCESS here; an error is built from the
  // status text instead, so that the result does not carry a success code.
  const Networking::Error error{ErrorCode::UNKNOWN_ERROR, response.statusText};
  // The handler is asked before any Retry-After wait, so a cancellation it wants takes effect at
  // once, even for a 503.
  if (reportError(attempt, IErrorHandler::Other, response.status, response.statusText)) {
    LOG(INFO) << "request=" << Core::LogSafeUrl(attempt.url) << " was cancelled.";
    return {Cancelled, error};
  }
  LOG(WARNING) << "request=" << Core::LogSafeUrl(attempt.url)
               << " failed with error=" << Core::LogSafeText(response.statusText);
  if (!isComeBackLaterStatus(response.status)) return {GeneralFailure, error};
  if (const auto wait = retryAfter(response)) {
    // Blocks the calling thread for the shorter of the two times: a Retry-After of 120 seconds
    // with a cap of 30 waits 30.
    waitUnlessStopped(attempt, std::min(*wait, limits_.maxRetryAfter));
  }
  return {shouldStop(attempt) ? Cancelled : ConnectionLost, error};
}

Networking::Options ResourceDownloaderHttp::Impl::options(const std::string& url,
                                                          Attempt* attempt) const {
  Networking::Options options;
  options.lowSpeedLimitBytesPerSecond = limits_.lowSpeedBytesPerSecond;
  // The proxy has to be set before the connect timeout, which is derived from it: 5 seconds for a
  // direct connection, 20 through a proxy.
  Networking::useProxy(options, proxyProvider_->getProxy(url));
  options.connectTimeoutSeconds =
      options.proxy.empty() ? kConnectTimeoutSeconds : kConnectTimeoutViaProxySeconds;
  // count() drops the unit, so the limits have to be held in the units the option names give:
  // microseconds here, milliseconds for the low-speed time.
  options.timeoutMicroseconds = static_cast<std::uint64_t>(limits_.totalTime.count());
  options.followRedirects = true;
  options.maxRedirects = kMaxRedirects;
  options.lowSpeedTimeMilliseconds = static_cast<std::uint64_t>(limits_.lowSpeedTime.count());
  options.tcpKeepAlive = true;
  options.receiveBufferBytes = kReceiveBufferBytes;
  if (attempt == nullptr) {
    // There is no task to ask in this case, so the downloader's abort flag alone ends the request
    // early; going offline does not.
    options.abort = [this] { return aborted_.load(); };
    return options;
  }
  options.httpVersion = version_;
  options.sslSkipPeerVerification = ssl_.skipPeerVerification;
  options.sslSkipHostVerification = ssl_.skipHostVerification;
  options.abort = [this, attempt] { return shouldStop(*attempt); };
  if (attempt->task.progress) {
    options.progress = [attempt, interval = limits_.progressInterval, last = Clock::time_point()](
                           std::uint64_t received, std::uint64_t total) mutable {
      const auto now = Clock::now();
      // With an interval of 200 ms, reports at 0, 150 and 250 ms let the first and third through.
      // The report that completes a known total passes regardless of the interval, so the task
      // sees the end of the transfer.
      if (now - last < interval && !(total > 0 && received == total)) return;
      last = now;
      attempt->task.progress(received, total);
    };
  }
  return options;
}

bool ResourceDownloaderHttp::Impl::shouldStop(const Attempt& attempt) const {
  // The plain flags are tested first; the task's callback and the network state checker are called
  // only while those are clear. The client asks this during a transfer, and waitUnlessStopped asks
  // it between sleeps.
  return aborted_ || !attempt.ok || (attempt.task.isCancelled && attempt.task.isCancelled()) ||
         offline();
}

void ResourceDownloaderHttp::Impl::waitUnlessStopped(const Attempt& attempt,
                                                     std::chrono::seconds wait) const {
  const auto until = Clock::now() + wait;
  while (Clock::now() < until && !shouldStop(attempt)) {
    // Sleeping at most 100 ms at a time lets a stop be noticed soon during a long wait. The last
    // slice is cut to the time left, and if that has just run out, sleep_for returns at once on
    // the negative duration.
    std::this_thread::sleep_for(
        std::min<Clock::duration>(kAbortPollInterval, until - Clock::now()));
  }
}

void ResourceDownloaderHttp::Impl::trackMetrics(const Networking::Response& response) const {
  if (!tracker_) return;
  // A tracker that throws must not spoil a finished transfer: without this catch, exec would turn
  // the exception into a GeneralFailure.
  try {
    tracker_->TrackEvent(kMetricsEvent, appendConnectionMetricsParams(response.info));
  } catch (const std::exception& e) {
    LOG(ERROR) << "The tracker refused " << kMetricsEvent << ": " << Core::LogSafeText(e.what());
    Core::TrackException("std::exception", e.what());
  }
}

std::time_t ResourceDownloaderHttp::Impl::requestLastModified(
    const ResourceDescriptor& descriptor) const {
  const std::string url = ResourceDownloaderHttp::url(descriptor);
  const Networking::Response response =
      client_->head(Networking::Request(Networking::Url(url)), options(url, nullptr));
  trackMetrics(response);
  return response.getLastModified();
}

ResourceDownloaderHttp::ResourceDownloaderHttp(
    std::shared_ptr<Networking::IHttpClient> client,
    std::shared_ptr<Networking::IProxyProvider> proxyProvider,
    std::shared_ptr<INetworkStateChecker> networkStateChecker,
    boost::intrusive_ptr<Tracking::IApplicationTracker> tracker,
    const std::map<std::string, std::string>& extraHeaders, SslSettings sslSettings,
    Networking::HttpVersion httpVersion, TransferLimits limits)
    : impl_(std::make_unique<Impl>(std::move(client), std::move(proxyProvider),
                                   std::move(networkStateChecker), std::move(tracker), extraHeaders,
                                   sslSettings, httpVersion, limits)) {}

// Sets the flag but does not wait for running exec calls. They use impl_, so they must have
// returned before it is freed here.
ResourceDownloaderHttp::~ResourceDownloaderHttp() { impl_->abort(); }

IResourceDownloader::ResultTask ResourceDownloaderHttp::exec(const Task& task) const {
  // The last barrier for exceptions from the client, the task's callbacks or an allocation: each
  // becomes a GeneralFailure with INTERNAL_ERROR, so the worker gets a result instead of a throw.
  try {
    return impl_->exec(task);
  } catch (const std::exception& e) {
    LOG(ERROR) << "Download of " << Core::LogSafeUrl(task.descriptor->serverRelativePath)
               << " failed: " << Core::LogSafeText(e.what());
    Core::TrackException("std::exception", e.what());
    return {GeneralFailure, {ErrorCode::INTERNAL_ERROR, e.what()}};
  } catch (...) {
    LOG(ERROR) << "Download of " << Core::LogSafeUrl(task.descriptor->serverRelativePath)
               << " failed";
    Core::TrackException("unknown", "download");
    return {GeneralFailure, {ErrorCode::INTERNAL_ERROR, "unknown exception"}};
  }
}

// Returns at once; a running request ends when the client next asks its abort callback.
void ResourceDownloaderHttp::abort() { impl_->abort(); }

std::time_t ResourceDownloaderHttp::requestLastModified(
    const ResourceDescriptor* descriptor) const {
  try {
    return impl_->requestLastModified(*descriptor);
  } catch (const std::exception& e) {
    LOG(ERROR) << "Last-Modified request of " << Core::LogSafeUrl(descriptor->serverRelativePath)
               << " failed: " << Core::LogSafeText(e.what());
    // The caller gets 0 in place of the exception.
    return 0;
  }
}

}  // namespace Orvane::App
