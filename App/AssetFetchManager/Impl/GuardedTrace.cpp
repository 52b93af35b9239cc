/*
 * Calls the tracer inside a try block whose handlers log and report standard and other exceptions
 * separately. The exception text goes through LogSafeText for the log, while the crash report
 * receives it as it is.
 */
#include "App/AssetFetchManager/Impl/GuardedTrace.h"

#include <glog/logging.h>

#include <exception>

#include "platform/crash/TrackException.h"
#include "platform/networking/LogSafe.h"

namespace Orvane::App {

void TraceGuarded(const IEventTracer& tracer, IEventTracer::Event event,
                  const IEventTracer::TraceRecord& record) noexcept {
  try {
    tracer.trace(event, record);
  } catch (const std::exception& e) {
    LOG(ERROR) << "The download event tracer threw: " << Core::LogSafeText(e.what());
    Core::TrackException("std::exception", e.what());
  } catch (...) {
    LOG(ERROR) << "The download event tracer threw an unknown exception";
    Core::TrackException("unknown", "download event tracer");
  }
}

}  // namespace Orvane::App
