#pragma once

#include <string>

#include "App/AssetFetchManager/IRemoteResource.h"

namespace Orvane::App {

// Hears the download manager's inner steps, for diagnosis. Called on any thread, possibly with
// a resource's lock held: an implementation must be quick, thread-safe and must not throw.
class IEventTracer {
 public:
  enum class Event : int {
    ExecScheduled = 0,
    Exec = 1,
    ExecDone = 2,
    ValidatorCheck = 3,
    RegisterValidator = 4,
    StatusNotification = 5,
    StatusNotificationDone = 6,
    ProgressNotification = 7,
    ProgressNotificationDone = 8,
    Download = 9,
    DownloadDone = 10,
  };

  // Each pointer may be null.
  struct TraceRecord {
    const ResourceDescriptor* descriptor = nullptr;
    const ResourceDescriptorBundle* bundle = nullptr;
    const IRemoteResource::State* state = nullptr;
    std::string text;
  };

  // "ExecScheduled", "Exec", "/Exec", ...; empty for a value out of range.
  static std::string eventName(Event event);

  virtual ~IEventTracer() = default;
  virtual void trace(Event event, const TraceRecord& record) const = 0;
};

}  // namespace Orvane::App
