/*
 * Test doubles for the tracker, tracer, retrier and post-processor interfaces, which either record
 * what they are told or give an answer the test chose. The recording ones and the retrier guard
 * their data with a mutex, so worker threads may report while the test thread reads or triggers
 * retries.
 */
#pragma once

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "App/AssetFetchManager/IDownloadRetrier.h"
#include "App/AssetFetchManager/IEventTracer.h"
#include "App/AssetFetchManager/IPostProcessor.h"
#include "platform/base/RefCountable.h"
#include "platform/tracking/IApplicationTracker.h"

namespace Orvane::App::Test {

// Keeps every event it is given.
class RecordingTracker : public Tracking::IApplicationTracker {
 public:
  using Event = std::pair<std::string, std::map<std::string, std::string>>;

  bool Initialize(Initializer) override { return true; }
  bool Deinitialize() override { return true; }
  bool IsInitialized() const override { return true; }
  bool TrackEvent(const std::string& name,
                  const std::map<std::string, std::string>& params) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(name, params);
    return true;
  }
  bool TrackException(const std::string&, const std::string&, const std::string&) override {
    return true;
  }
  // Returns a copy made under the lock, so the caller can walk it while further events arrive.
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  RefCountImpl counter_;
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// Counts the traced events by kind.
class CountingTracer : public IEventTracer {
 public:
  // The interface makes trace const, hence the mutable mutex and map.
  void trace(Event event, const TraceRecord&) const override {
    std::lock_guard lock(mutex_);
    ++counts_[event];
  }
  int count(Event event) const {
    std::lock_guard lock(mutex_);
    const auto found = counts_.find(event);
    // Looks the kind up instead of using operator[], so asking for an event that was not traced
    // gives 0 and adds no entry.
    return found == counts_.end() ? 0 : found->second;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::map<Event, int> counts_;
};

// Retries only when the test says so.
class ManualRetrier : public IDownloadRetrier {
 public:
  bool downloadFinished(ISchedulableResource* resource,
                        IRemoteResource::DownloadError error) override {
    // A success is final and is not queued; a failure of whatever kind, Cancelled included, is
    // kept for retryNow.
    if (error == IRemoteResource::DownloadError::None) return true;
    std::lock_guard lock(mutex_);
    // Raw pointers without a duplicate check: a resource that failed twice is retried twice, and
    // it must still exist when retryNow runs.
    pending_.push_back(resource);
    return false;
  }
  CheckResult check() override { return CheckResult::Nothing; }
  Pacing getState() const override { return Pacing::Normal; }
  // Issues every pending retry on the calling thread.
  void retryNow() {
    std::lock_guard lock(mutex_);
    // The lock is held during these calls and is not recursive, so scheduleRetry must not lead
    // back into downloadFinished on this thread.
    for (ISchedulableResource* resource : pending_) resource->scheduleRetry();
    pending_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<ISchedulableResource*> pending_;
};

class PostProcessorAnswering : public IPostProcessor {
 public:
  enum class Answer { Good, Corrupted, Throw };
  explicit PostProcessorAnswering(Answer answer) : answer_(answer) {}
  bool process(const ResourceDescriptor*) override {
    if (answer_ == Answer::Throw) throw std::runtime_error("post-processor failed");
    // True reports a bad file, so Good answers false.
    return answer_ == Answer::Corrupted;
  }

 private:
  const Answer answer_;
};

}  // namespace Orvane::App::Test
