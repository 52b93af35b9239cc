#pragma once

#include <boost/intrusive_ptr.hpp>
#include <functional>
#include <memory>
#include <string>

#include "platform/tracking/IApplicationTracker.h"
#include "src/logic/tracker/IStatisticsTracker.h"
#include "src/logic/tracker/json/DataFillers.h"

namespace Orvane {

// The installer's statistics over the process-wide analytics tracker. Initialize starts that
// tracker afresh from the settings and the configuration's "Statistics" values; every event gets
// the fillers' common parameters just before it is handed over. Events that cannot be handed over
// yet (no tracker, not initialised, refused, or a filler failed) are kept, in order, and sent by
// the next Initialize; the ones still kept at destruction are lost (logged).
//
// Safe for concurrent use: one lock serialises Initialize, TrackEvent and destruction, and the
// analytics tracker and the fillers are called with it held. Nothing throws out of Initialize or
// TrackEvent: a failure is logged and reported with Core::TrackException.
class JsonStatisticsTracker : public IStatisticsTracker {
 public:
  // Reaches the process-wide analytics tracker at the start of every operation; may return null,
  // and then nothing is sent.
  using ApplicationTrackerSource =
      std::function<boost::intrusive_ptr<Tracking::IApplicationTracker>()>;
  // Puts the fillers into an empty set.
  using FillerRegistration = std::function<void(DataFillers&)>;

  explicit JsonStatisticsTracker(ApplicationTrackerSource applicationTracker,
                                 FillerRegistration registerFillers = RegisterFillers);
  // Deinitialises the analytics tracker (whether or not it was initialised): blocks while it
  // writes its queued events and finishes at most one request, the one under way or one last with
  // the events just written (30 s at most, Tracking::Instant::Tracker). The program destroys it on
  // the main thread at exit, once the window is gone and the logic thread has ended.
  ~JsonStatisticsTracker() override;
  JsonStatisticsTracker(const JsonStatisticsTracker&) = delete;
  JsonStatisticsTracker& operator=(const JsonStatisticsTracker&) = delete;

  // Deinitialises the analytics tracker when it is initialised, initialises it with
  // GetInitializationString(productKey), the module name (setting MODULE_NAME, "webinstaller"
  // when unset), `url`, the product version (setting PRODUCT_VERSION), the vendor,
  // `productFolder` and the header "User-Agent" (setting USER_AGENT without its "User-Agent: "
  // prefix and without control characters), registers the fillers and sends the kept events.
  // Does nothing when there is no analytics tracker.
  void Initialize(const std::string& url, const std::string& productKey,
                  const std::string& productFolder) override;
  // Logs the event as given and hands it over with the fillers' parameters, or keeps it. An event
  // with an empty name is dropped without a trace.
  void TrackEvent(Tracking::Instant::Event event) override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane
