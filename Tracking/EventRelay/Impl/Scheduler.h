#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Tracking/EventRelay/IScheduler.h"
#include "Tracking/EventRelay/ISender.h"
#include "Tracking/EventRelay/ISerializer.h"
#include "Tracking/EventRelay/IStorage.h"
#include "Tracking/EventRelay/Impl/IWaiter.h"
#include "platform/base/NotNull.h"
#include "platform/filesystem/IDirectoryWatcher.h"

namespace Orvane::Tracking::Instant {

// Moves events from callers to the store (writer thread) and from the store to the server (worker
// thread). The worker sends while this process holds the store's lock: up to ten stored events a
// batch, one request at a time. It deletes a batch's files when the server took them (200 with
// "success") or refused them (400), resends the same batch after a pause on every other outcome
// (exponential back-off 1, 2, 4 .. 120 seconds, or the server's Retry-After), and stops for good on
// "disabled". It wakes when the store folder changes (or every poll interval without a watcher,
// and at the latest after one poll interval with one). Failed sends in a row (no reply, a status
// other than 200, 400 and 429, or a 200 without "success") log one WARNING, at the first: what
// failed and when the next try is; the send that ends them (200 with "success", or 400) logs one
// INFO. A 429 neither starts nor ends such a run: it is the server pacing us.
//
// With sending switched off only the writer runs. put is safe for concurrent use; the destructor
// writes every queued event, then lets the worker finish at most the one request it is making
// (or one last request with the events just written) and joins both threads.
class Scheduler final : public IScheduler {
 public:
  static constexpr std::size_t kBatchSize = 10;
  static constexpr std::chrono::seconds kMaxBackoff{120};

  // Throws std::logic_error "NotNull can not initialized by null" for a null among the first four.
  // A null or failing watcher factory means polling.
  Scheduler(const std::shared_ptr<ISender>& sender, const std::shared_ptr<ISerializer>& serializer,
            const std::shared_ptr<IStorage>& storage, const std::shared_ptr<IConcurrency>& lock,
            const std::shared_ptr<Core::IDirectoryWatcherFactory>& watcherFactory,
            bool sendingSwitchedOff, std::chrono::microseconds pollInterval,
            std::shared_ptr<IWaiter> waiter = std::make_shared<ConditionWaiter>());
  ~Scheduler() override;
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void put(const Event& event) override;
  // Called by the directory watcher's thread.
  void onEventAvailable();

  class Persister;

 private:
  struct Cycle;
  void doWork();
  void runCycle(Cycle& cycle);
  void waitForWork(std::unique_lock<std::mutex>& lock);
  void prepareBatch(Cycle& cycle);
  void act(const SendResult& result, Cycle& cycle);
  // The server took or refused the batch: its files go, the back-off starts over.
  void delivered(Cycle& cycle);
  // The batch stays for the next try, after the back-off.
  void sendFailed(const SendResult& result, Cycle& cycle);
  void commit(Cycle& cycle);
  void backOff(Cycle& cycle);
  void pause(Cycle& cycle, std::chrono::seconds duration);

  const NotNull<std::shared_ptr<ISender>> sender_;
  const NotNull<std::shared_ptr<ISerializer>> serializer_;
  const NotNull<std::shared_ptr<IStorage>> storage_;
  const NotNull<std::shared_ptr<IConcurrency>> lock_;
  const std::chrono::microseconds pollInterval_;
  const std::shared_ptr<IWaiter> waiter_;
  // Lock order: mutex_ is never held while calling the store, the sender or the lock.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool eventAvailable_ = true;
  std::unique_ptr<Core::IDirectoryWatcher> watcher_;
  std::unique_ptr<Persister> persister_;
  std::thread worker_;
};

}  // namespace Orvane::Tracking::Instant
