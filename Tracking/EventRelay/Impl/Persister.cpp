/*
 * Takes events from callers into a queue and writes them to the store on one thread of its own, so
 * callers do not wait for the store. put and the destructor change the shared state under the
 * mutex and then wake persist, which also trims the store from time to time as it writes.
 */
#include "Tracking/EventRelay/Impl/Persister.h"

#include <glog/logging.h>

#include <algorithm>
#include <boost/core/demangle.hpp>

#include "platform/crash/TrackException.h"

namespace Orvane::Tracking::Instant {
namespace {

// The store reports its own failures; this keeps anything else from ending the writer thread.
template <typename Step>
void Guarded(const char* what, Step step) {
  try {
    step();
  } catch (const std::exception& e) {
    LOG(ERROR) << what << " failed, error: " << e.what();
    Core::TrackException("EventRelayException", boost::core::demangle(typeid(e).name()));
  } catch (...) {
    LOG(ERROR) << what << " failed with unexpected error";
    Core::TrackException("EventRelayException", "unknown");
  }
}

}  // namespace

Scheduler::Persister::Persister(NotNull<std::shared_ptr<IStorage>> storage)
    : storage_(std::move(storage)), thread_([this] { persist(); }) {}

Scheduler::Persister::~Persister() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Scheduler::Persister::put(const Event& event) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(event);
  }
  wake_.notify_one();
}

std::size_t Scheduler::Persister::trim() {
  std::size_t room = 0;
  Guarded("Trimming the event store", [&] { room = storage_->trim(); });
  // A failed trim leaves room at 0, which gives 1000; room for 5000 gives 5000.
  return std::max(room, kMinTrimInterval);
}

void Scheduler::Persister::persist() {
  std::size_t untilTrim = trim();
  for (bool stopping = false; !stopping;) {
    std::list<Event> taken;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      // Taking the queue and reading stop_ under one lock means that events queued before the stop
      // are still written. The lock is free again during the writing.
      taken.swap(queue_);
      stopping = stop_;
    }
    for (const auto& event : taken) {
      Guarded("Storing an event", [&] { storage_->push(event); });
      // A push that failed counts as well.
      if (--untilTrim == 0) untilTrim = trim();
    }
  }
}

}  // namespace Orvane::Tracking::Instant
