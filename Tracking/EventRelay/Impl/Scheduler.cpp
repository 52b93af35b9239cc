/*
 * Runs the sending side of the pipeline: a worker thread repeats runCycle, which waits, takes the
 * store's lock, makes a batch, sends it and acts on the answer. put goes straight to the
 * Persister's queue; the two threads meet through the store, whose folder the watcher observes to
 * wake the worker. What one cycle leaves for the next is kept in a Cycle that only the worker
 * touches, while stop_ and eventAvailable_ are shared under mutex_. A stop cuts a pause short, so
 * destruction does not wait out a back-off.
 */
#include "Tracking/EventRelay/Impl/Scheduler.h"

#include <glog/logging.h>

#include <algorithm>
#include <boost/core/demangle.hpp>
#include <functional>
#include <string>

#include "Tracking/EventRelay/Impl/Persister.h"
#include "platform/crash/TrackException.h"

namespace Orvane::Tracking::Instant {
namespace {

constexpr const char* kExceptionType = "EventRelayException";

// A watcher that cannot be made, for instance for want of a thread, leaves the worker polling.
std::unique_ptr<Core::IDirectoryWatcher> WatcherOrNone(Core::IDirectoryWatcherFactory& factory,
                                                       const ioPath& folder,
                                                       std::function<void()> callback) {
  try {
    return factory.createWatcher(folder, Core::IDirectoryWatcherFactory::kFolderEntries,
                                 std::move(callback));
  } catch (const std::exception& e) {
    LOG(WARNING) << "Cannot watch the event store, polling it instead: " << e.what();
    return nullptr;
  }
}

// The wait after a failure that followed a wait of `last`: 1 second, then twice the last one, at
// most kMaxBackoff.
std::chrono::seconds NextBackoff(std::chrono::seconds last) {
  // From 64 the next wait is 120, not 128; after a server's Retry-After of 300 it is 120 as well.
  return last < std::chrono::seconds(1) ? std::chrono::seconds(1)
                                        : std::min(2 * last, Scheduler::kMaxBackoff);
}

std::string WhatFailed(const SendResult& result) {
  return result.failure.empty() ? "send status " + std::to_string(static_cast<int>(result.status))
                                : result.failure;
}

}  // namespace

// The worker's state across cycles.
struct Scheduler::Cycle {
  // The text made from events. Both are kept across cycles while the batch is to be resent; an
  // empty batch makes the next cycle pop anew.
  std::string batch;
  std::unique_ptr<ISerializedEvents> events;
  std::chrono::seconds backoff{0};
  // Set after a commit, so that the next batch is fetched without waiting for a folder change.
  bool skipWait = false;
  bool stopping = false;
  bool disabled = false;
  // Sends in a row that the server did not take: only the first of them is logged.
  std::size_t failedSends = 0;

  void drop() {
    events.reset();
    batch.clear();
  }
};

Scheduler::Scheduler(const std::shared_ptr<ISender>& sender,
                     const std::shared_ptr<ISerializer>& serializer,
                     const std::shared_ptr<IStorage>& storage,
                     const std::shared_ptr<IConcurrency>& lock,
                     const std::shared_ptr<Core::IDirectoryWatcherFactory>& watcherFactory,
                     bool sendingSwitchedOff, std::chrono::microseconds pollInterval,
                     std::shared_ptr<IWaiter> waiter)
    : sender_(sender),
      serializer_(serializer),
      storage_(storage),
      lock_(lock),
      pollInterval_(pollInterval),
      waiter_(std::move(waiter)),
      persister_(std::make_unique<Persister>(storage)) {
  // The Persister is already running, so events are still stored.
  if (sendingSwitchedOff) return;
  if (watcherFactory) {
    watcher_ =
        WatcherOrNone(*watcherFactory, storage_->getDirectory(), [this] { onEventAvailable(); });
  }
  // Started last, since the worker reads watcher_ without a lock.
  worker_ = std::thread([this] {
    try {
      doWork();
    } catch (...) {
      // The cycles catch their own failures; this is for what comes after (giving the lock up).
      Core::ReportCurrentException("The event sender");
    }
  });
}

Scheduler::~Scheduler() {
  // The order matters: the queued events are written first, so that the worker's last cycle can
  // still send some of them. The watcher goes after the join because the worker reads watcher_.
  persister_.reset();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  watcher_.reset();
}

void Scheduler::put(const Event& event) { persister_->put(event); }

void Scheduler::onEventAvailable() {
  {
    std::lock_guard lock(mutex_);
    eventAvailable_ = true;
  }
  wake_.notify_all();
}

void Scheduler::doWork() {
  Cycle cycle;
  while (!cycle.stopping && !cycle.disabled) {
    try {
      runCycle(cycle);
    } catch (const std::exception& e) {
      LOG(WARNING) << "Scheduler::doWork skipped iteration, error: " << e.what();
      Core::TrackException(kExceptionType, boost::core::demangle(typeid(e).name()));
      cycle.drop();
      backOff(cycle);
    } catch (...) {
      LOG(WARNING) << "Scheduler::doWork skipped iteration, error: unknown";
      Core::TrackException(kExceptionType, "unknown");
      cycle.drop();
      backOff(cycle);
    }
  }
  cycle.drop();
  // After a plain stop the lock is not released here, so that it can pass to a new pipeline of
  // this process.
  if (cycle.disabled) lock_->unlock();
}

void Scheduler::runCycle(Cycle& cycle) {
  {
    std::unique_lock lock(mutex_);
    // A kept batch has had its pause already, so it is resent without waiting for a folder change.
    if (cycle.batch.empty() && !cycle.skipWait) waitForWork(lock);
    cycle.skipWait = false;
    // A stop seen here does not end the cycle: events the writer has just stored get one last
    // send.
    cycle.stopping = stop_;
  }
  if (!lock_->tryLock()) {
    // Another process sends now, also the events of a batch kept from before; holding on to them
    // would only spin here until that process ends.
    cycle.drop();
    return;
  }
  if (cycle.batch.empty()) {
    prepareBatch(cycle);
    if (cycle.batch.empty()) return;
  }
  const SendResult result = sender_->send(cycle.batch);
  {
    std::lock_guard lock(mutex_);
    // Read again because the request may have taken long; otherwise a stop during it would cost
    // another request in the next cycle.
    cycle.stopping = stop_;
  }
  act(result, cycle);
}

void Scheduler::waitForWork(std::unique_lock<std::mutex>& lock) {
  if (watcher_) {
    // Bounded as well, so that a missed change or a lock freed by another process is noticed.
    wake_.wait_for(lock, pollInterval_, [this] { return stop_ || eventAvailable_; });
    // Cleared before the store is read, so a change during the read or the send ends the next wait
    // at once. The flag starts true, so the first wait does not block.
    eventAvailable_ = false;
  } else {
    wake_.wait_for(lock, pollInterval_, [this] { return stop_; });
  }
}

void Scheduler::prepareBatch(Cycle& cycle) {
  cycle.events = storage_->pop(kBatchSize);
  if (!cycle.events) {
    LOG(WARNING) << "Scheduler::doWork exception happened inside `m_storage->pop`, retrying";
    backOff(cycle);
    return;
  }
  if (cycle.events->get().empty()) {
    cycle.events.reset();
    return;
  }
  // Texts that makeBatch leaves out are removed with the rest when the batch is committed.
  cycle.batch = serializer_->makeBatch(cycle.events->get());
  if (cycle.batch.empty()) {
    LOG(WARNING) << "Scheduler::doWork no valid json events found, removing invalid events";
    commit(cycle);
  }
}

void Scheduler::act(const SendResult& result, Cycle& cycle) {
  switch (result.status) {
    case SendStatus::Success:
      // Checked before success: when disabled is set the files are not committed, whatever success
      // says.
      if (result.answer.disabled) {
        cycle.disabled = true;
      } else if (result.answer.success) {
        delivered(cycle);
      } else {
        sendFailed(result, cycle);
      }
      return;
    case SendStatus::BadRequest:
      delivered(cycle);
      return;
    case SendStatus::TooManyRequests:
      if (result.rateLimit.valid && result.rateLimit.retryAfter >= std::chrono::seconds(1)) {
        pause(cycle, result.rateLimit.retryAfter);
        // Becomes the base of the next back-off: after 30 seconds a failed send waits 60.
        cycle.backoff = result.rateLimit.retryAfter;
      } else {
        backOff(cycle);
      }
      return;
    case SendStatus::ConnectionError:
    case SendStatus::ServerError:
    case SendStatus::UnexpectedStatus:
      sendFailed(result, cycle);
      return;
  }
}

void Scheduler::delivered(Cycle& cycle) {
  if (cycle.failedSends > 0) {
    LOG(INFO) << "Statistics sent again after " << cycle.failedSends
              << (cycle.failedSends == 1 ? " failed try" : " failed tries");
  }
  cycle.failedSends = 0;
  // Reset before commit, so files that cannot be removed cost a wait of 1 second.
  cycle.backoff = std::chrono::seconds(0);
  commit(cycle);
}

void Scheduler::sendFailed(const SendResult& result, Cycle& cycle) {
  if (cycle.failedSends++ == 0) {
    LOG(WARNING) << "Statistics not sent: " << WhatFailed(result) << "; events kept, next try in "
                 << NextBackoff(cycle.backoff).count() << " s";
  }
  backOff(cycle);
}

void Scheduler::commit(Cycle& cycle) {
  const bool removed = cycle.events->commit();
  cycle.drop();
  cycle.skipWait = true;
  // Files that stay would be handed out again at once.
  if (!removed) backOff(cycle);
}

void Scheduler::backOff(Cycle& cycle) {
  const auto delay = NextBackoff(cycle.backoff);
  pause(cycle, delay);
  cycle.backoff = delay;
}

void Scheduler::pause(Cycle& cycle, std::chrono::seconds duration) {
  std::unique_lock lock(mutex_);
  // wake_ is also notified for new events, but the predicate looks at stop_ alone, so they do not
  // shorten the pause.
  cycle.stopping = waiter_->wait(lock, wake_, duration, [this] { return stop_; });
}

}  // namespace Orvane::Tracking::Instant
