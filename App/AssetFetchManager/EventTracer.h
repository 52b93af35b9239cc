#pragma once

#include <set>
#include <string>

#include "App/AssetFetchManager/IEventTracer.h"

namespace Orvane::App {

// Logs one INFO line per traced event that is enabled (or every event with traceAll):
// "[prefix/suffix] [G: first, ..(N more)] (state) EventName text". Safe for concurrent use.
class EventTracer : public IEventTracer {
 public:
  EventTracer(bool traceAll, std::set<Event> enabled)
      : traceAll_(traceAll), enabled_(std::move(enabled)) {}

  void trace(Event event, const TraceRecord& record) const override;
  void traceString(const std::string& text) const;
  // The line trace logs for an enabled event.
  static std::string line(Event event, const TraceRecord& record);

 private:
  const bool traceAll_;
  const std::set<Event> enabled_;
};

}  // namespace Orvane::App
