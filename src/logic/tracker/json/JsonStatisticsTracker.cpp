#include "src/logic/tracker/json/JsonStatisticsTracker.h"

#include <glog/logging.h>

#include <exception>
#include <list>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/crash/TrackException.h"
#include "platform/networking/LogSafe.h"
#include "src/logic/tracker/json/InitializationString.h"
#include "src/utils/Settings.h"

namespace Orvane {
namespace {

using Tracking::IApplicationTracker;
using Tracking::Instant::Event;

constexpr const char* kDefaultModuleName = "webinstaller";
constexpr std::string_view kUserAgentPrefix = "User-Agent: ";

// The setting's value as a header value: a CR or LF would start a header line of its own in
// every request to the statistics server.
std::string UserAgentHeaderValue() {
  std::string agent = Settings::Get<std::string>(Settings::ID::USER_AGENT, {});
  if (agent.starts_with(kUserAgentPrefix)) agent.erase(0, kUserAgentPrefix.size());
  std::erase_if(agent, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
  return agent;
}

IApplicationTracker::Initializer MakeInitializer(const std::string& url,
                                                 const std::string& productKey,
                                                 const std::string& productFolder) {
  IApplicationTracker::Initializer initializer;
  initializer.initializationString = GetInitializationString(productKey);
  initializer.moduleName =
      Settings::Get<std::string>(Settings::ID::MODULE_NAME, kDefaultModuleName);
  initializer.statisticsUrl = url;
  initializer.productVersion = Settings::Get<std::string>(Settings::ID::PRODUCT_VERSION, {});
  initializer.companyName = kStatisticsVendor;
  initializer.productName = productFolder;
  initializer.additionalHeader = std::make_pair("User-Agent", UserAgentHeaderValue());
  return initializer;
}

void LogEvent(const Event& event) {
  LOG(INFO) << "Event \"" << Core::LogSafeText(event.name) << "\" tracked";
  for (const auto& [key, value] : event.params) {
    LOG(INFO) << "    Parameter \"" << Core::LogSafeText(key) << "\" = \""
              << Core::LogSafeText(value) << "\"";
  }
}

}  // namespace

class JsonStatisticsTracker::Impl {
 public:
  Impl(ApplicationTrackerSource applicationTracker, FillerRegistration registerFillers)
      : applicationTracker_(std::move(applicationTracker)),
        registerFillers_(std::move(registerFillers)) {}

  ~Impl() {
    std::lock_guard lock(mutex_);
    try {
      if (const auto tracker = applicationTracker_()) {
        fillers_.clear();
        tracker->Deinitialize();
      }
    } catch (...) {
      Core::ReportCurrentException("Stopping the analytics tracker");
    }
    if (!savedEvents_.empty()) {
      LOG(WARNING) << savedEvents_.size() << " statistics events were never sent";
    }
  }

  void Initialize(const std::string& url, const std::string& productKey,
                  const std::string& productFolder) {
    std::lock_guard lock(mutex_);
    try {
      const auto tracker = applicationTracker_();
      if (!tracker) return;
      if (tracker->IsInitialized()) {
        fillers_.clear();
        tracker->Deinitialize();
      }
      tracker->Initialize(MakeInitializer(url, productKey, productFolder));
      // Cleared again: a failed start leaves the tracker uninitialised with the fillers in place.
      fillers_.clear();
      registerFillers_(fillers_);
      SendSavedEventsLocked();
    } catch (...) {
      Core::ReportCurrentException("Initializing statistics");
    }
  }

  void TrackEvent(Event event) {
    std::lock_guard lock(mutex_);
    TrackLocked(std::move(event));
  }

 private:
  // TrackEvent without taking the lock, so that sending the kept events can use it.
  void TrackLocked(Event event) {
    if (event.name.empty()) return;
    try {
      LogEvent(event);
      if (HandOverLocked(event)) return;
    } catch (...) {
      Core::ReportCurrentException("Tracking event " + Core::LogSafeText(event.name));
    }
    savedEvents_.push_back(std::move(event));
  }

  // True when the analytics tracker took the event. The fillers work on a copy, so that a kept
  // event gets the values of the moment it is finally sent.
  bool HandOverLocked(const Event& event) {
    const auto tracker = applicationTracker_();
    if (!tracker || !tracker->IsInitialized()) return false;
    Event filled = event;
    for (const auto& filler : fillers_) filler->appendParams(filled);
    if (tracker->TrackEvent(filled.name, filled.params)) return true;
    LOG(WARNING) << "Event \"" << Core::LogSafeText(event.name)
                 << "\" refused by the analytics tracker; kept for its next start";
    return false;
  }

  // Each event kept when the pass starts is tracked once more; one that is kept again waits for
  // the next Initialize.
  void SendSavedEventsLocked() {
    std::list<Event> pending;
    pending.swap(savedEvents_);
    while (!pending.empty()) {
      Event event = std::move(pending.front());
      pending.pop_front();
      TrackLocked(std::move(event));
    }
  }

  std::list<Event> savedEvents_;
  DataFillers fillers_;
  const ApplicationTrackerSource applicationTracker_;
  const FillerRegistration registerFillers_;
  // Guards the members above and every call into the analytics tracker and the fillers.
  std::mutex mutex_;
};

JsonStatisticsTracker::JsonStatisticsTracker(ApplicationTrackerSource applicationTracker,
                                             FillerRegistration registerFillers)
    : impl_(std::make_unique<Impl>(std::move(applicationTracker), std::move(registerFillers))) {}

JsonStatisticsTracker::~JsonStatisticsTracker() = default;

void JsonStatisticsTracker::Initialize(const std::string& url, const std::string& productKey,
                                       const std::string& productFolder) {
  impl_->Initialize(url, productKey, productFolder);
}

void JsonStatisticsTracker::TrackEvent(Tracking::Instant::Event event) {
  impl_->TrackEvent(std::move(event));
}

}  // namespace Orvane
