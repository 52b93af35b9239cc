#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/base/RefCountable.h"
#include "platform/base/Version.h"
#include "platform/networking/HttpVersion.h"

namespace Orvane::App {
class ILoggerFactory;
}  // namespace Orvane::App

namespace Orvane::Tracking {

namespace Instant {
class IScheduler;
}  // namespace Instant

// Supplies what an Initializer leaves unset (platform/tracking/IApplicationInfoProvider.h).
class IApplicationInfoProvider;

// The analytics tracker as its users see it: reference-counted, reached through
// boost::intrusive_ptr. Every operation is safe for concurrent use from any thread and returns
// false on failure instead of throwing. Header-only so that the download manager can report to a
// tracker without linking the tracker's library.
class IApplicationTracker : public virtual IRefCountable {
 public:
  struct Initializer {
    // "#KEY=VALUE" pieces: the common parameters of every event; must name USER_ID.
    std::string initializationString;
    std::optional<std::string> moduleName;
    std::optional<std::string> reservedText;
    std::optional<std::string> statisticsUrl;
    std::optional<std::string> productVersion;
    std::optional<std::string> companyName;
    std::optional<std::string> productName;
    std::optional<std::pair<std::string, std::string>> additionalHeader;
    std::optional<Networking::HttpVersion> httpVersion;
    // When set, events go to this pipeline and nothing else is built.
    std::shared_ptr<Instant::IScheduler> scheduler;
    std::shared_ptr<IApplicationInfoProvider> applicationInfoProvider;
    std::shared_ptr<void> reservedPointer;
  };

  ~IApplicationTracker() override = default;

  // The older form of initialisation; does nothing and returns false.
  virtual bool Initialize(const std::string& initializationString, const Core::Version& version,
                          const std::string& moduleName, const std::string& statisticsUrl,
                          const std::shared_ptr<App::ILoggerFactory>& loggerFactory) = 0;
  // Builds a new event pipeline that replaces the current one; false leaves the current one.
  virtual bool Initialize(Initializer initializer) = 0;
  // Writes queued events to the store and stops the pipeline; true also when none was running.
  virtual bool Deinitialize() = 0;
  virtual bool IsInitialized() const = 0;
  // Queues one event; false at once when not initialised.
  virtual bool TrackEvent(const std::string& name,
                          const std::map<std::string, std::string>& params) = 0;
  virtual bool TrackException(const std::string& name, const std::string& key,
                              const std::string& value) = 0;
};

}  // namespace Orvane::Tracking
