#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/base/RefCountable.h"
#include "platform/networking/HttpVersion.h"

namespace Orvane::Tracking {

namespace Instant {
class IScheduler;
}  // namespace Instant

// Supplies what an Initializer leaves unset (platform/tracking/IApplicationInfoProvider.h).
class IApplicationInfoProvider;

// The analytics tracker as its users see it. Header-only so that the download manager can report
// to a tracker without linking the tracker's library.
//
// Ownership: reference-counted (IRefCountable); holders keep it in a boost::intrusive_ptr and it
// lives while one reference does. It owns the event pipeline that Initialize builds.
// Thread-safety: every operation is safe for concurrent use from any thread, and none calls back
// into its caller.
// Threads: a tracking call enriches the event and queues it on the caller's thread and returns;
// writing to disk and sending happen later on the pipeline's own threads.
// Failures: no operation throws; they come back as false (logged, and reported with
// Core::TrackException). An event whose file cannot be written later is logged and lost.
class IApplicationTracker : public virtual IRefCountable {
 public:
  // What a pipeline is built from. An unset optional field is taken from applicationInfoProvider;
  // without a provider, a missing module name, statistics URL, company or product name fails
  // Initialize.
  struct Initializer {
    // "#KEY=VALUE" pieces: the common parameters of every event; must name USER_ID.
    std::string initializationString;
    // The "MODULE_NAME" parameter of every event.
    std::optional<std::string> moduleName;
    // Never read.
    std::optional<std::string> reservedText;
    // Where batches are posted: an absolute http(s) URL.
    std::optional<std::string> statisticsUrl;
    // Dotted numbers; the batches' "version". Only its leading numbers count (0 when none).
    std::optional<std::string> productVersion;
    // Identifiers ([A-Za-z0-9._-], no ".."): the event store's folders under the cache root.
    std::optional<std::string> companyName;
    std::optional<std::string> productName;
    // Added to every statistics request.
    std::optional<std::pair<std::string, std::string>> additionalHeader;
    std::optional<Networking::HttpVersion> httpVersion;
    // When set, events go to this pipeline and nothing else is built.
    std::shared_ptr<Instant::IScheduler> scheduler;
    std::shared_ptr<IApplicationInfoProvider> applicationInfoProvider;
    // Never read.
    std::shared_ptr<void> reservedPointer;
  };

  ~IApplicationTracker() override = default;

  // Builds a new event pipeline from `initializer` and swaps it in; the replaced one writes its
  // queued events and stops. False, with the current pipeline (or none) left as it was, when the
  // record cannot work or a piece cannot be built. Blocks while the replaced pipeline finishes
  // the request it has in flight, if any (at most the request time limit of 30 seconds).
  virtual bool Initialize(Initializer initializer) = 0;
  // Writes queued events to the store and stops the pipeline; true, also when none was running.
  // Blocks like Initialize.
  virtual bool Deinitialize() = 0;
  virtual bool IsInitialized() const = 0;
  // Queues the event `name` with `params` and the common parameters of the pipeline. False at once
  // when not initialised, and when the event cannot be queued (logged as "Failed to track event ").
  virtual bool TrackEvent(const std::string& name,
                          const std::map<std::string, std::string>& params) = 0;
  // An analytics event about a caught exception (not a crash report): TrackEvent of `name` with the
  // one parameter `key` = `value`; a failure is logged as "Failed to track exception ".
  virtual bool TrackException(const std::string& name, const std::string& key,
                              const std::string& value) = 0;
};

}  // namespace Orvane::Tracking
