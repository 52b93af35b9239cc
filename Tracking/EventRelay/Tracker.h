#pragma once

#include <boost/intrusive_ptr.hpp>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Tracking/EventRelay/Event.h"
#include "platform/tracking/IApplicationTracker.h"

namespace Orvane::Tracking::Instant {

// The process-wide analytics tracker. Initialize builds the event pipeline: events are enriched
// with the common parameters on the caller's thread, written one file each into the per-user event
// store ("<cache root>/<company>/<product>/EventsStorage") on a writer thread, and sent in batches
// to the statistics server from a worker thread while this process holds the store's lock.
//
// Every operation is safe for concurrent use from any thread and never throws. Initialize and
// Deinitialize block while the pipeline they replace writes its queued events and finishes the
// request in flight, if any (at most the request time limit of 30 seconds).
class Tracker final : public IApplicationTracker {
 public:
  // The tracker, made on first use; a static holder keeps one reference until the process ends.
  static boost::intrusive_ptr<IApplicationTracker> GetInstance();

  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  uint32_t AddRef() const override { return counter_.AddRefImpl(); }
  uint32_t GetRefCount() const override { return counter_.GetRefCountImpl(); }
  uint32_t Release() const override;

  bool Initialize(Initializer initializer) override;
  bool Deinitialize() override;
  bool IsInitialized() const override;
  bool TrackEvent(const std::string& name,
                  const std::map<std::string, std::string>& params) override;
  bool TrackException(const std::string& name, const std::string& key,
                      const std::string& value) override;

  class Impl;

 private:
  class Lease;

  Tracker() = default;
  ~Tracker() override;

  // Swaps `next` in, waits until no event call uses the pipeline it replaced, then destroys that
  // pipeline outside the lock.
  void replace(std::shared_ptr<Impl> next);
  bool track(const char* failureText, const std::string& name,
             const std::map<std::string, std::string>& params);

  RefCountImpl counter_;
  // Serialises Initialize and Deinitialize; held while a replaced pipeline stops. Taken before
  // implMutex_, never under it.
  std::mutex lifecycleMutex_;
  // Guards impl_ and the copies event calls take of it; released_ is signalled when a copy goes.
  // Held only for those few steps, never while a pipeline is called.
  mutable std::mutex implMutex_;
  std::condition_variable released_;
  std::shared_ptr<Impl> impl_;
};

}  // namespace Orvane::Tracking::Instant

// The same tracker as Tracker::GetInstance, as a plain pointer; the caller gets no reference.
extern "C" Orvane::Tracking::IApplicationTracker* GetInstance();
