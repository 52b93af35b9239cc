#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Tracking/EventRelay/IScheduler.h"
#include "Tracking/EventRelay/ISender.h"
#include "Tracking/EventRelay/IStorage.h"
#include "Tracking/EventRelay/Impl/IWaiter.h"
#include "Tracking/EventRelay/Impl/StoreFolder.h"
#include "platform/base/ISystemClock.h"
#include "tests/support/Eventually.h"

namespace Orvane::Tracking::Instant::Testing {

// A clock that stands still at the time the test sets (microseconds since the epoch).
class FakeClock final : public Time::ISystemClock {
 public:
  explicit FakeClock(std::int64_t seconds) : count_(seconds * 1'000'000) {}
  std::int64_t currentCount() const override { return count_; }
  std::int64_t currentSeconds() const override { return count_ / 1'000'000; }
  void setCount(std::int64_t count) { count_ = count; }

 private:
  std::atomic<std::int64_t> count_;
};

// Keeps every event it is given.
class RecordingScheduler final : public IScheduler {
 public:
  void put(const Event& event) override {
    std::lock_guard lock(mutex_);
    if (throwOnPut) throw std::runtime_error("queue refused");
    events_.push_back(event);
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool throwOnPut = false;

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// Answers each send with the next scripted result (the last one repeats) and records the bodies.
class ScriptedSender final : public ISender {
 public:
  explicit ScriptedSender(std::vector<SendResult> script) : script_(script.begin(), script.end()) {}

  SendResult send(const std::string& body) override {
    bodies_.change([&](std::vector<std::string>& bodies) { bodies.push_back(body); });
    std::lock_guard lock(mutex_);
    const SendResult result = script_.front();
    if (script_.size() > 1) script_.pop_front();
    return result;
  }
  std::vector<std::string> bodies() const { return bodies_.get(); }
  bool waitForSends(std::size_t count) const {
    return bodies_.waitUntil(
        [&](const std::vector<std::string>& bodies) { return bodies.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::deque<SendResult> script_;
  Orvane::Test::Watched<std::vector<std::string>> bodies_;
};

// Records each back-off the scheduler asks for and returns at once.
class RecordingWaiter final : public IWaiter {
 public:
  bool wait(std::unique_lock<std::mutex>&, std::condition_variable&,
            std::chrono::milliseconds duration,
            const std::function<bool()>& stopRequested) override {
    {
      std::lock_guard lock(mutex_);
      waits_.push_back(std::chrono::duration_cast<std::chrono::seconds>(duration));
    }
    return stopRequested();
  }
  std::vector<std::chrono::seconds> waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::chrono::seconds> waits_;
};

// A lock the test holds or frees.
class SwitchedLock final : public IConcurrency {
 public:
  explicit SwitchedLock(bool held) : held_(held) {}
  bool tryLock() override { return held_; }
  void unlock() override { unlocked_ = true; }
  void set(bool held) { held_ = held; }
  bool unlocked() const { return unlocked_; }

 private:
  std::atomic<bool> held_;
  std::atomic<bool> unlocked_{false};
};

// The store's folder as a cache cleaner strikes it while its removal is still under way: each of
// the next holds that strikeNext names gives a folder that `victim`'s removal takes right after
// it was held, so the folder is gone before its first use.
class CleanerAtHold {
 public:
  CleanerAtHold(const std::filesystem::path& folder, std::filesystem::path victim)
      : state_(std::make_shared<State>()) {
    const Core::UserFolder user(folder, {});
    state_->victim = std::move(victim);
    folder_ = std::make_shared<StoreFolder>(folder, [user, state = state_] {
      auto held = user.hold(true);
      if (state->strikes > 0) {
        --state->strikes;
        ++state->struck;
        std::filesystem::remove_all(state->victim);
      }
      return held;
    });
  }
  const std::shared_ptr<StoreFolder>& folder() const { return folder_; }
  void strikeNext(int holds) { state_->strikes = holds; }
  int struck() const { return state_->struck; }

 private:
  struct State {
    std::filesystem::path victim;
    std::atomic<int> strikes{0};
    std::atomic<int> struck{0};
  };
  std::shared_ptr<State> state_;
  std::shared_ptr<StoreFolder> folder_;
};

inline SendResult Reply(SendStatus status, bool success = false, bool disabled = false) {
  SendResult result;
  result.status = status;
  result.answer = {status != SendStatus::ConnectionError, success, disabled};
  return result;
}

inline SendResult RateLimited(std::chrono::seconds retryAfter) {
  SendResult result = Reply(SendStatus::TooManyRequests);
  result.rateLimit = {true, 100, 0, retryAfter};
  return result;
}

// An event that passes the batch filter.
inline Event SendableEvent(const std::string& name, int number = 0) {
  return {name, {{"HUID", "h"}, {"PRODUCT_NAME", "p"}, {"N", std::to_string(number)}}};
}

}  // namespace Orvane::Tracking::Instant::Testing
