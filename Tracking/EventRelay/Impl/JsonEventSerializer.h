#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Tracking/EventRelay/ISerializer.h"
#include "platform/base/ISystemClock.h"
#include "platform/base/NotNull.h"
#include "platform/base/Version.h"

namespace Orvane::Tracking::Instant {

// Event files {"name":..,"params":{..}} and batch bodies
// {"brand":"orvane","cur_time":<seconds>,"events":[..],"version":".."}: compact, members in byte
// order, non-ASCII as UTF-8, invalid UTF-8 replaced by U+FFFD. Safe for concurrent use.
class JsonEventSerializer final : public ISerializer {
 public:
  JsonEventSerializer(const Core::Version& version,
                      NotNull<std::shared_ptr<Time::ISystemClock>> clock);

  std::string serialize(const std::vector<Event>& events) const override;
  std::string serialize(const Event& event) const override;
  std::string makeBatch(const std::vector<std::string>& texts) const override;

 private:
  const std::string version_;
  const NotNull<std::shared_ptr<Time::ISystemClock>> clock_;
};

}  // namespace Orvane::Tracking::Instant
