#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "src/logic/logic/Bundle.h"
#include "src/logic/logic/EventLoop.h"
#include "src/logic/logic/IDownloadAdapter.h"
#include "src/logic/logic/RetryPrompt.h"
#include "src/logic/logic/State.h"
#include "src/logic/tracker/IStatisticsTracker.h"
#include "src/splash/ISplash.h"

namespace Orvane {

// What the controller's download and install handling share: its parts, the bundle and the run's
// state. Made by the controller once its parts exist; belongs to the logic thread.
struct ControllerContext {
  using Params = std::map<std::string, std::string>;
  using Clock = std::chrono::steady_clock;

  ISplash& splash;
  EventLoop& loop;
  IDownloadAdapter& downloads;
  IStatisticsTracker* tracker;  // null: events are dropped
  // Ends the run as the window's close does (reported once).
  std::function<void(ISplash::Page page, const std::string& reason)> requestExit;

  Bundle bundle;
  State state = State::LOADING;
  int totalDownloadErrorCount = 0;
  int totalInstallErrorCount = 0;
  Clock::time_point firstDownloadStartTime{};
  // Set by the first exit request (or the end of the run), so that an exit is reported once even
  // when several are queued before the first is handled.
  bool exitRequested = false;
  // What the user is asked after a failure.
  RetryPrompt prompt{};

  void Track(std::string name, Params params = {}) const;
  // Does what the prompt decided for `item`'s failure: the retry dialog, a note that the question
  // on screen covers it, or `giveUp`; nothing for a later or silent retry.
  void AskRetry(RetryPrompt::Ask ask, const InstallerItem& item,
                const std::function<void()>& giveUp);
};

// The item's display name, else the bundle's.
std::string GetProductDisplayName(const InstallerItem& item);

}  // namespace Orvane
