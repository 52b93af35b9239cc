#include "App/AssetFetchManager/AssetFetchManager.h"

#include <glog/logging.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "App/AssetFetchManager/Impl/BlockingExecutor.h"
#include "App/AssetFetchManager/Impl/NullApplicationTracker.h"
#include "App/AssetFetchManager/Impl/RemoteResourceScheduler.h"
#include "App/AssetFetchManager/Impl/SignallingRetrier.h"
#include "App/AssetFetchManager/Impl/Stubs.h"
#include "App/AssetFetchManager/Impl/TaskQueueImmediate.h"
#include "App/AssetFetchManager/Impl/TaskQueueWatcher.h"
#include "App/AssetFetchManager/Impl/WakeSignal.h"
#include "Keel/Execution/ParallelExecutor.h"
#include "Keel/Execution/TaskQueue.h"
#include "platform/crash/TrackException.h"
#include "platform/networking/HttpClient.h"
#include "platform/networking/LogSafe.h"
#include "platform/networking/NativeProxyProvider.h"

namespace Orvane::App {
namespace {

// A loop turn that failed is tried again after this pause (or at once when new work arrives), so
// that a failure that persists, such as threads that cannot start, does not spin.
constexpr std::chrono::seconds kPauseAfterFailure{1};

template <typename T, typename Make>
void fillDefault(T& member, Make make) {
  if (!member) member = make();
}

// Runs `turn` until `signal` is deactivated: again at once when it did something, else once the
// signal is notified. What a turn throws is logged and reported, and the loop goes on: an
// exception must not end the thread, and with it the process.
void runUntilDeactivated(const char* loop, WakeSignal& signal, const std::function<bool()>& turn) {
  while (signal.active()) {
    const std::uint64_t seen = signal.generation();
    try {
      if (turn()) continue;
    } catch (const std::exception& e) {
      LOG(ERROR) << "The download manager's " << loop
                 << " failed and goes on: " << Core::LogSafeText(e.what());
      Core::TrackException("std::exception", e.what());
      signal.waitForChange(seen, kPauseAfterFailure);
      continue;
    } catch (...) {
      LOG(ERROR) << "The download manager's " << loop << " failed and goes on";
      Core::TrackException("unknown", loop);
      signal.waitForChange(seen, kPauseAfterFailure);
      continue;
    }
    if (!signal.waitForChange(seen)) return;
  }
}

std::thread startThread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& e) {
    throw std::system_error(e.code(), "thread constructor failed");
  }
}

}  // namespace

class AssetFetchManager::Impl {
 public:
  // One scheduler with its queues and retrier.
  struct Worker {
    // One quantum: runs the download queue, else issues a due retry (waiting first when the
    // retrier paces); true when it did or waited for something.
    bool processQuant(Core::IExecutor* executor);
    // Issues a due retry; true when one was issued or a pacing wait was done. The wait ends early
    // when work arrives in the download queue.
    bool retry();
    // As retry(), with the wait ended by work that arrived after the queue had reported work
    // `heardBefore` times.
    bool retry(std::uint64_t heardBefore);
    // How often work has arrived in the download queue so far.
    std::uint64_t arrivals() const;

    std::shared_ptr<Core::TaskQueue> queue = std::make_shared<Core::TaskQueue>();
    std::shared_ptr<Core::TaskQueueImmediate> notifications =
        std::make_shared<Core::TaskQueueImmediate>();
    std::shared_ptr<IDownloadRetrier> retrier = std::make_shared<DownloadRetrierStub>();
    std::shared_ptr<RemoteResourceScheduler> scheduler;
    std::unique_ptr<Core::TaskQueueWatcher> watcher;
    std::chrono::milliseconds slowPacingWait{0};
    std::chrono::milliseconds verySlowPacingWait{0};
  };

  void init(const Params& params, const Dependencies& dependencies);
  bool quantum();
  void startThreads();
  void join();
  void abort();
  void deactivate();

  std::shared_ptr<Core::IExecutor> executor = std::make_shared<Core::BlockingExecutor>();
  std::shared_ptr<Networking::IHttpClient> client;
  Dependencies dependencies;
  Params params;
  const std::shared_ptr<WakeSignal> queueSignal = std::make_shared<WakeSignal>();
  const std::shared_ptr<WakeSignal> retrySignal = std::make_shared<WakeSignal>();
  Worker init_;
  Worker main_;
  std::thread loopThread;
  std::thread retryThread;

 private:
  void runLoop();
  void runRetries();
  void buildScheduler(Worker& worker);
};

void AssetFetchManager::Impl::init(const Params& initParams, const Dependencies& given) {
  params = initParams;
  if (given.executor) {
    executor = given.executor;
  } else if (params.useParallelExecutor) {
    const std::size_t threads =
        params.threadCount == 0 ? AssetFetchManager::getOptimalThreadCount() : params.threadCount;
    executor = std::make_shared<Core::ParallelExecutor>(threads);
  }
  Networking::ClientSettings settings;
  settings.caBundlePath = params.caBundlePath;
  client = Networking::createHttpClient(Networking::HttpClientType::Curl, settings);

  dependencies = given;
  auto& d = dependencies;
  fillDefault(d.eventTracer, [] { return std::make_shared<EventTracerStub>(); });
  fillDefault(d.proxyProvider, [] { return std::make_shared<Networking::NativeProxyProvider>(); });
  fillDefault(d.networkStateChecker, [] { return std::make_shared<NetworkStateCheckerStub>(); });
  fillDefault(d.resourceValidator, [] { return std::make_shared<ResourceValidatorStub>(); });
  fillDefault(d.errorHandler, [] { return std::make_shared<ErrorHandlerStub>(); });
  fillDefault(d.postProcessor, [] { return std::make_shared<PostProcessorStub>(); });
  if (!d.applicationTracker) d.applicationTracker = new NullApplicationTracker();
  fillDefault(d.retrier,
              [] { return std::make_shared<DownloadRetrier>(DownloadRetrier::Params{}); });
  fillDefault(d.downloader, [&] {
    return std::make_shared<ResourceDownloaderHttp>(
        client, d.proxyProvider, d.networkStateChecker, d.applicationTracker, params.extraHeaders,
        params.sslSettings, params.httpVersion, params.transferLimits);
  });

  init_.watcher = std::make_unique<Core::TaskQueueWatcher>(*init_.queue, queueSignal);
  main_.watcher = std::make_unique<Core::TaskQueueWatcher>(*main_.queue, queueSignal);
  main_.retrier = std::make_shared<SignallingRetrier>(d.retrier, retrySignal);
  for (Worker* worker : {&init_, &main_}) {
    worker->slowPacingWait = params.slowPacingWait;
    worker->verySlowPacingWait = params.verySlowPacingWait;
  }
  buildScheduler(init_);
  buildScheduler(main_);
}

void AssetFetchManager::Impl::buildScheduler(Worker& worker) {
  const auto& d = dependencies;
  worker.scheduler = std::make_shared<RemoteResourceScheduler>(
      d.downloader, worker.queue, worker.notifications, d.postProcessor, d.resourceValidator,
      d.eventTracer, worker.retrier, d.errorHandler, d.headersValidator);
}

// Arrivals are counted before the queue is run: work that comes after the run found the queue
// empty must end the pacing wait that follows.
bool AssetFetchManager::Impl::Worker::processQuant(Core::IExecutor* executor) {
  const std::uint64_t before = arrivals();
  return executor->execQueue(*queue) || retry(before);
}

std::uint64_t AssetFetchManager::Impl::Worker::arrivals() const {
  return watcher->timesHeard(Core::ITaskQueueEventHandler::State::HasTasks);
}

bool AssetFetchManager::Impl::Worker::retry() { return retry(arrivals()); }

bool AssetFetchManager::Impl::Worker::retry(std::uint64_t heardBefore) {
  using State = Core::ITaskQueueEventHandler::State;
  switch (retrier->check()) {
    case IDownloadRetrier::CheckResult::Issued:
      return true;
    case IDownloadRetrier::CheckResult::MustWait: {
      const IDownloadRetrier::Pacing pacing = retrier->getState();
      if (pacing == IDownloadRetrier::Pacing::VerySlow) {
        watcher->waitForState(State::HasTasks, verySlowPacingWait, heardBefore);
      } else if (pacing == IDownloadRetrier::Pacing::Slow) {
        watcher->waitForState(State::HasTasks, slowPacingWait, heardBefore);
      }
      return true;
    }
    default:
      return false;
  }
}

bool AssetFetchManager::Impl::quantum() {
  return init_.processQuant(executor.get()) || main_.processQuant(executor.get());
}

void AssetFetchManager::Impl::runLoop() {
  runUntilDeactivated("download loop", *queueSignal, [this] {
    return executor->execQueue(*init_.queue) || executor->execQueue(*main_.queue);
  });
}

// Retries are issued here rather than between queue runs, so that a failed small file is retried
// while a long transfer of another file goes on.
void AssetFetchManager::Impl::runRetries() {
  runUntilDeactivated("retry loop", *retrySignal,
                      [this] { return init_.retry() || main_.retry(); });
}

void AssetFetchManager::Impl::startThreads() {
  if (loopThread.joinable() || retryThread.joinable()) {
    throw std::logic_error("The download manager's loop is already running");
  }
  loopThread = startThread([this] { runLoop(); });
  retryThread = startThread([this] { runRetries(); });
}

void AssetFetchManager::Impl::join() {
  if (loopThread.joinable()) loopThread.join();
  if (retryThread.joinable()) retryThread.join();
  deactivate();
}

void AssetFetchManager::Impl::abort() {
  if (dependencies.downloader) dependencies.downloader->abort();
  executor->abort();
  deactivate();
  join();
}

// Ends every wait of the loops and of the pacing, now and later.
void AssetFetchManager::Impl::deactivate() {
  for (Worker* worker : {&init_, &main_}) {
    if (worker->watcher) worker->watcher->deactivate();
  }
  queueSignal->deactivate();
  retrySignal->deactivate();
}

AssetFetchManager::AssetFetchManager() : impl_(std::make_unique<Impl>()) {}

AssetFetchManager::~AssetFetchManager() { impl_->abort(); }

void AssetFetchManager::init(const Params& params, const Dependencies& dependencies) {
  impl_->init(params, dependencies);
}

std::size_t AssetFetchManager::getOptimalThreadCount() {
  return optimalThreadCountFor(std::thread::hardware_concurrency());
}

std::size_t AssetFetchManager::optimalThreadCountFor(unsigned hardwareThreads) {
  constexpr std::size_t kFewest = 2;
  constexpr std::size_t kMost = 8;
  if (hardwareThreads < 4) return kFewest;
  return std::min<std::size_t>(hardwareThreads / 2, kMost);
}

void AssetFetchManager::startEventLoopThread() { impl_->startThreads(); }

std::shared_ptr<IRemoteResourceScheduler> AssetFetchManager::getMainScheduler() const {
  return impl_->main_.scheduler;
}

std::shared_ptr<IRemoteResourceScheduler> AssetFetchManager::getInitScheduler() const {
  return impl_->init_.scheduler;
}

bool AssetFetchManager::processCurrentQueueQuant() { return impl_->quantum(); }

bool AssetFetchManager::processCurrentQueue() {
  while (processCurrentQueueQuant()) {
  }
  return false;
}

void AssetFetchManager::joinEventLoopThread() { impl_->join(); }

void AssetFetchManager::abort() { impl_->abort(); }

}  // namespace Orvane::App
