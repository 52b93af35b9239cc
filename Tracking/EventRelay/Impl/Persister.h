#pragma once

#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "Tracking/EventRelay/IStorage.h"
#include "Tracking/EventRelay/Impl/Scheduler.h"
#include "platform/base/NotNull.h"

namespace Orvane::Tracking::Instant {

// The writer: a queue of events and a thread that writes them to the store, oldest first. The
// thread first trims the store, and again once as many events as still fitted have been written
// (at least kMinTrimInterval, so that a full store is not walked for every event).
class Scheduler::Persister {
 public:
  static constexpr std::size_t kMinTrimInterval = 1000;

  explicit Persister(NotNull<std::shared_ptr<IStorage>> storage);
  // Writes every event queued so far, then ends the thread.
  ~Persister();
  Persister(const Persister&) = delete;
  Persister& operator=(const Persister&) = delete;

  // Safe for concurrent use.
  void put(const Event& event);

 private:
  void persist();
  // Trims the store; the number of events to write before the next trim.
  std::size_t trim();

  const NotNull<std::shared_ptr<IStorage>> storage_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::list<Event> queue_;
  std::thread thread_;
};

}  // namespace Orvane::Tracking::Instant
