#pragma once

#include "App/AssetFetchManager/IEventTracer.h"

namespace Orvane::App {

// Hands the record to the tracer; what the tracer throws is logged and reported, never passed on:
// tracing must not end a download attempt, a notification or the worker thread running them.
void TraceGuarded(const IEventTracer& tracer, IEventTracer::Event event,
                  const IEventTracer::TraceRecord& record) noexcept;

}  // namespace Orvane::App
