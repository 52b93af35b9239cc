#include "App/AssetFetchManager/EventTracer.h"

#include <glog/logging.h>

namespace Orvane::App {
namespace {

std::string idOf(const ResourceDescriptor& descriptor) {
  return descriptor.idPrefix + "/" + descriptor.idSuffix;
}

}  // namespace

std::string EventTracer::line(Event event, const TraceRecord& record) {
  std::string text;
  if (record.descriptor != nullptr) text += "[" + idOf(*record.descriptor) + "] ";
  if (record.bundle != nullptr) {
    const auto& descriptors = record.bundle->descriptors;
    if (descriptors.empty()) {
      text += "[INVALID GROUP] ";
    } else {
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
