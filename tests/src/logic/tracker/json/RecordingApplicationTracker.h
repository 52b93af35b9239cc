/*
 * Test double for the analytics tracker that logs starts and stops and keeps the events it
 * accepts. An event is accepted only after a successful Initialize, until Deinitialize, and while
 * refuseEvents_ is off; otherwise TrackEvent returns false and keeps nothing. One mutex guards the
 * switches, the flag and the recorded lists, and the getters return copies, so a test can read
 * them while other threads still track.
 */
#pragma once

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tracking/EventRelay/Event.h"
#include "platform/tracking/IApplicationTracker.h"

namespace Orvane::Test {

// An analytics tracker that records what it is asked to do. Safe for concurrent use.
class RecordingApplicationTracker : public Tracking::IApplicationTracker {
 public:
  enum class Start { Succeeds, Fails, Throws };

  ORVANE_IMPLEMENT_REFCOUNT(refCount_)

  bool Initialize(Initializer initializer) override {
    std::lock_guard lock(mutex_);
    // The call and its initializer are stored before the outcome is chosen, so a start that fails
    // or throws still shows up in calls() and initializers().
    calls_.push_back("Initialize");
    initializers_.push_back(std::move(initializer));
    if (start_ == Start::Throws) throw std::runtime_error("tracker start broke");
    // A failed or throwing start leaves initialized_ as it was: false at first, but still true if
    // an earlier start succeeded.
    if (start_ == Start::Fails) return false;
    initialized_ = true;
    return true;
  }

  bool Deinitialize() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("Deinitialize");
    initialized_ = false;
    return true;
  }

  bool IsInitialized() const override {
    std::lock_guard lock(mutex_);
    return initialized_;
  }

  bool TrackEvent(const std::string& name,
                  const std::map<std::string, std::string>& params) override {
    std::lock_guard lock(mutex_);
    if (!initialized_ || refuseEvents_) return false;
    events_.push_back({name, params});
    return true;
  }

  bool TrackException(const std::string&, const std::string&, const std::string&) override {
    return false;
  }

  // How the next Initialize calls end.
  void setStart(Start start) {
    std::lock_guard lock(mutex_);
    start_ = start;
  }
  // Makes TrackEvent return false although initialised.
  void setRefuseEvents(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseEvents_ = refuse;
  }

  std::vector<Tracking::Instant::Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> eventNames() const {
    std::vector<std::string> names;
    // Goes through events(), which locks and copies; mutex_ must not be held here too, because
    // std::mutex is not recursive.
    for (const auto& event : events()) names.push_back(event.name);
    return names;
  }
  // "Initialize" and "Deinitialize", in the order they were called.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<Initializer> initializers() const {
    std::lock_guard lock(mutex_);
    return initializers_;
  }

 private:
  RefCountImpl refCount_;
  mutable std::mutex mutex_;
  Start start_ = Start::Succeeds;
  bool refuseEvents_ = false;
  bool initialized_ = false;
  std::vector<Tracking::Instant::Event> events_;
  std::vector<std::string> calls_;
  std::vector<Initializer> initializers_;
};

}  // namespace Orvane::Test
