#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "App/AssetFetchManager/IRemoteResource.h"
#include "tests/support/Eventually.h"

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
    states_.change([&](std::vector<State>& states) { states.push_back(state); });
  }

  std::vector<State> states() const { return states_.get(); }

  // The first heard state that matches, once there is one; nothing after the deadline.
  std::optional<State> waitFor(const std::function<bool(const State&)>& wanted) const {
    std::optional<State> found;
    states_.waitUntil([&](const std::vector<State>& states) {
      const auto match = std::find_if(states.begin(), states.end(), wanted);
      if (match != states.end()) found = *match;
      return found.has_value();
    });
    return found;
  }

  std::optional<State> waitForStatus(Status status) const {
    return waitFor([status](const State& state) { return state.status == status; });
  }

  // The first Available or Error state.
  std::optional<State> waitForEnd() const {
    return waitFor([](const State& state) {
      return state.status == Status::Available || state.status == Status::Error;
    });
  }

 private:
  Orvane::Test::Watched<std::vector<State>> states_;
};

}  // namespace Orvane::App::Test
