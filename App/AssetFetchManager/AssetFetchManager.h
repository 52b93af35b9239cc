#pragma once

#include <boost/intrusive_ptr.hpp>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "App/AssetFetchManager/DownloadRetrier.h"
#include "App/AssetFetchManager/Downloader/INetworkStateChecker.h"
#include "App/AssetFetchManager/Downloader/ResourceDownloaderHttp.h"
#include "App/AssetFetchManager/IEventTracer.h"
#include "App/AssetFetchManager/IHeadersValidator.h"
#include "App/AssetFetchManager/IPostProcessor.h"
#include "App/AssetFetchManager/IRemoteResourceScheduler.h"
#include "App/AssetFetchManager/IResourceDownloader.h"
#include "App/AssetFetchManager/IResourceValidator.h"
#include "Keel/Execution/IExecutor.h"
#include "platform/networking/HttpVersion.h"
#include "platform/networking/IProxyProvider.h"
#include "platform/tracking/IApplicationTracker.h"

namespace Orvane::App {

// The download manager a program uses: schedulers to register bundles with, and the threads that
// download them.
//
// Life: construct -> init (once) -> startEventLoopThread (once) -> register bundles through
// getMainScheduler() (from any thread) -> abort() or destruction. Subscribers must unregister
// before the manager is destroyed; descriptors and bundles must outlive it.
//
// Threads: an event-loop thread drains the download queues on `threadCount` worker threads (or on
// itself without the parallel executor); a retry thread issues the retrier's retries as soon as
// they are due, while other transfers go on. Neither thread ends on an exception: it is logged and
// the loop goes on. Subscribers of a resource are called on the worker that changed its state, on
// the caller's thread when registering, scheduling or cancelling reports at once
// (IRemoteResource::registerEventHandler), or on the retry thread when a retry of a cancelled
// resource is dropped. Every attempt ends in a state (Available, TryAgain, Error) whatever fails;
// failures are never thrown at the caller.
//
// Never call abort() or destroy the manager from inside a subscriber callback: it waits for the
// running attempts, one of which is the caller.
class AssetFetchManager {
 public:
  struct Params {
    bool useParallelExecutor = true;
    // Worker threads; 0 = getOptimalThreadCount().
    std::size_t threadCount = 0;
    // Not read by the library; kept for callers that fill the record positionally.
    bool reservedFlag1 = true;
    bool reservedFlag2 = false;
    // Added to every download request (not to Last-Modified requests).
    std::map<std::string, std::string> extraHeaders;
    ResourceDownloaderHttp::SslSettings sslSettings;
    Networking::HttpVersion httpVersion = Networking::HttpVersion::Default;
    // PEM file of the certificate authorities to trust; empty = the system's store.
    std::string caBundlePath;
    ResourceDownloaderHttp::TransferLimits transferLimits;
    // How long the retry loop waits before a paced retry (retrier state Slow / VerySlow); the
    // wait ends early when work arrives in that scheduler's queue. Zero or less: no limit.
    std::chrono::milliseconds slowPacingWait{5000};
    std::chrono::milliseconds verySlowPacingWait{60000};
  };

  // Every member may be left empty; init fills it with the default named beside it.
  struct Dependencies {
    std::shared_ptr<IEventTracer> eventTracer;                  // EventTracerStub
    std::shared_ptr<INetworkStateChecker> networkStateChecker;  // always online
    std::shared_ptr<IPostProcessor> postProcessor;              // never corrupted
    std::shared_ptr<Networking::IProxyProvider> proxyProvider;  // NativeProxyProvider
    std::shared_ptr<IResourceDownloader> downloader;            // ResourceDownloaderHttp
    std::shared_ptr<IResourceValidator> resourceValidator;      // accepts every file
    std::shared_ptr<IDownloadRetrier> retrier;                  // DownloadRetrier {1, 20, 2, 10}
    std::shared_ptr<IErrorHandler> errorHandler;                // no failure is a cancellation
    std::shared_ptr<IHeadersValidator> headersValidator;        // none: no header check
    boost::intrusive_ptr<Tracking::IApplicationTracker> applicationTracker;  // drops events
    // Runs the download queues: a ParallelExecutor with Params::threadCount, or the loop thread
    // itself without Params::useParallelExecutor.
    std::shared_ptr<Core::IExecutor> executor;
  };

  AssetFetchManager();
  // abort(), then frees everything.
  ~AssetFetchManager();
  AssetFetchManager(const AssetFetchManager&) = delete;
  AssetFetchManager& operator=(const AssetFetchManager&) = delete;

  // Builds the HTTP client, the defaults and the schedulers. Call once, before anything else.
  // Throws std::runtime_error when the HTTP transport cannot be initialised.
  void init(const Params& params, const Dependencies& dependencies);
  // 2 when the machine has fewer than 4 hardware threads, else half of them, at most 8.
  static std::size_t getOptimalThreadCount();
  static std::size_t optimalThreadCountFor(unsigned hardwareThreads);

  // Starts the loop threads. Throws std::logic_error when they were started already and
  // std::system_error "thread constructor failed" when a thread cannot start.
  void startEventLoopThread();
  // The scheduler for normal use (with retries). Valid after init, for the manager's life.
  std::shared_ptr<IRemoteResourceScheduler> getMainScheduler() const;
  // A scheduler without retries whose work goes before the main scheduler's.
  std::shared_ptr<IRemoteResourceScheduler> getInitScheduler() const;

  // For callers that drive the manager on their own thread instead of startEventLoopThread: one
  // quantum runs the init queue, else its retries, else the main queue, else the main retries
  // (waiting when the retrier paces); true when it did or waited for something.
  bool processCurrentQueueQuant();
  // Runs quanta until one returns false; returns false.
  bool processCurrentQueue();
  // Waits for the loop threads to end (they end after abort), then stops every wait for good.
  void joinEventLoopThread();
  // Stops running transfers (they end Cancelled at their next check, within about a second),
  // starts no further attempt and ends the loop threads; returns once they have stopped.
  // Bundles registered afterwards are queued but never downloaded.
  void abort();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::App
