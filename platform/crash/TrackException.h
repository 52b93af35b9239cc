#pragma once

#include <string>

namespace Orvane::Core {

// Reports an exception that a component swallowed: logs it as an ERROR and, once the crash report
// folder is set (platform/crash/CrashReportFolder.h), appends one JSON line
// {"time","type","message"} to "exceptions.jsonl" in it.
// Safe for concurrent use; never throws (a failed append is logged and dropped).
void TrackException(const std::string& type, const std::string& message) noexcept;

}  // namespace Orvane::Core
