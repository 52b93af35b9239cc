/*
 * Copies glog lines of the chosen severities into the breadcrumb ring for as long as the sink is
 * registered, which is from its constructor to its destructor.
 */
#include "platform/crash/BreadcrumbLogSink.h"

#include "platform/crash/BreadcrumbRing.h"

namespace Orvane::CrashHandler {

BreadcrumbLogSink::BreadcrumbLogSink(const std::unordered_set<int>& severities)
    : severities_(severities) {
  google::AddLogSink(this);
}

BreadcrumbLogSink::~BreadcrumbLogSink() { google::RemoveLogSink(this); }

// Runs under glog's own lock: it must not log.
void BreadcrumbLogSink::send(google::LogSeverity severity, const char* /*fullFilename*/,
                             const char* baseFilename, int line, const google::LogMessageTime& time,
                             const char* message, std::size_t messageLength) {
  if (severities_.count(severity) == 0) return;
  try {
    BreadcrumbRing::append(ToString(severity, baseFilename, line, time, message, messageLength));
  } catch (const std::bad_alloc&) {
    // Formatting the full line allocates. When memory runs out, the bare message is kept without
    // its prefix, since append copies into fixed slots.
    BreadcrumbRing::append(std::string_view(message, messageLength));
  }
}

}  // namespace Orvane::CrashHandler
