#pragma once

#include <boost/uuid/random_generator.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Tracking/EventRelay/IScheduler.h"
#include "Tracking/EventRelay/Tracker.h"
#include "platform/base/NotNull.h"

namespace Orvane::Tracking::Instant {

// One initialised pipeline: the common parameters and the scheduler that takes the events.
// sendEvent is safe for concurrent use.
class Tracker::Impl {
 public:
  using Parameters = std::map<std::string, std::string>;

  // `parameters` get "MODULE_NAME" = `moduleName`.
  Impl(Parameters parameters, const std::string& moduleName,
       NotNull<std::shared_ptr<IScheduler>> scheduler);

  // The common parameters of "#KEY=VALUE" pieces. Throws std::invalid_argument for a piece that is
  // not one key and one value, std::logic_error when USER_ID is missing (both with the call stack).
  static Parameters parseInitializationString(const std::string& text);

  // Enriches the event and hands it to the scheduler.
  void sendEvent(const std::string& name, const Parameters& params);

 private:
  const Parameters parameters_;
  const NotNull<std::shared_ptr<IScheduler>> scheduler_;
  // Guards the generator, which is not safe for concurrent use, and the previous event's values.
  std::mutex mutex_;
  boost::uuids::random_generator_pure uuidGenerator_;
  std::string previousName_;
  std::string previousUniqueId_;
};

}  // namespace Orvane::Tracking::Instant
