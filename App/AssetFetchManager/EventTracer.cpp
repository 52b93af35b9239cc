/*
 * Turns a trace event into one line of text and logs it when that event is enabled. trace applies
 * the filter first, so the text is built only for a line that is going to be logged, while line
 * formats whatever it is given, enabled or not. The filter settings are const after construction,
 * so concurrent calls read them without a lock.
 */
#include "App/AssetFetchManager/EventTracer.h"

#include <glog/logging.h>

#include <array>
#include <string_view>

namespace Orvane::App {
namespace {

// Indexed by the numeric value of Event, so the order must follow the enum: ExecDone = 2 gives
// "/Exec".
constexpr std::array<std::string_view, 11> kEventNames{"ExecScheduled",
                                                       "Exec",
                                                       "/Exec",
                                                       "ValidatorCheck",
                                                       "RegisterValidator",
                                                       "StatusNotification",
                                                       "/StatusNotification",
                                                       "ProgressNotification",
                                                       "/ProgressNotification",
                                                       "Download",
                                                       "/Download"};

std::string idOf(const ResourceDescriptor& descriptor) {
  return descriptor.idPrefix + "/" + descriptor.idSuffix;
}

}  // namespace

std::string IEventTracer::eventName(Event event) {
  const auto index = static_cast<std::size_t>(event);
  // A negative value becomes a huge index in the cast, so this one comparison rejects it too.
  return index < kEventNames.size() ? std::string(kEventNames[index]) : std::string();
}

std::string EventTracer::line(Event event, const TraceRecord& record) {
  std::string text;
  if (record.descriptor != nullptr) text += "[" + idOf(*record.descriptor) + "] ";
  if (record.bundle != nullptr) {
    const auto& descriptors = record.bundle->descriptors;
    if (descriptors.empty()) {
      text += "[INVALID GROUP] ";
    } else {
      // Three descriptors end in "..(2 more)". An empty bundle must not get here: begin() would
      // have nothing to dereference and size() - 1 would wrap around.
      text += "[G: " + idOf(**descriptors.begin()) + ", ..(" +
              std::to_string(descriptors.size() - 1) + " more)] ";
    }
  }
  if (record.state != nullptr) text += "(" + record.state->toDebugString() + ") ";
  return text + eventName(event) + " " + record.text;
}

void EventTracer::trace(Event event, const TraceRecord& record) const {
  if (!traceAll_ && enabled_.count(event) == 0) return;
  LOG(INFO) << line(event, record);
}

void EventTracer::traceString(const std::string& text) const { LOG(INFO) << text; }

}  // namespace Orvane::App
