#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "App/AssetFetchManager/IRemoteResource.h"

namespace Orvane::App::Test {

// A subscriber that keeps every state it hears and lets a test wait for one.
class StateRecorder : public IRemoteResourceEventHandler {
 public:
  using State = IRemoteResource::State;
  using Status = IRemoteResource::DownloadStatus;

  static IRemoteResource::NotificationParams everything(double minProgressStep = 0.01) {
    return {true,
            {Status::None, Status::Downloading, Status::Available, Status::TryAgain, Status::Error},
            minProgressStep};
  }

  void onStateChanged(State state, const ResourceDescriptorBundle*) override {
    std::lock_guard lock(mutex_);
    states_.push_back(state);
    changed_.notify_all();
  }

  std::vector<State> states() const {
    std::lock_guard lock(mutex_);
    return states_;
  }

  // The first heard state that matches, waiting up to a generous deadline.
  std::optional<State> waitFor(const std::function<bool(const State&)>& wanted,
                               std::chrono::seconds deadline = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    std::optional<State> found;
    changed_.wait_for(lock, deadline, [&] {
      for (const State& state : states_) {
        if (wanted(state)) {
          found = state;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  std::optional<State> waitForStatus(Status status) {
    return waitFor([status](const State& state) { return state.status == status; });
  }

  // The first Available or Error state.
  std::optional<State> waitForEnd() {
    return waitFor([](const State& state) {
      return state.status == Status::Available || state.status == Status::Error;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<State> states_;
};

}  // namespace Orvane::App::Test
