#pragma once

#include <string>

namespace Orvane::Core {

// Reports an exception that a component swallowed: logs it as an ERROR and, once the crash report
// folder is set (platform/crash/CrashReportFolder.h), appends one JSON line
// {"time","type","message"} to "exceptions.jsonl" in it.
// Safe for concurrent use; never throws (a failed append is logged and dropped).
void TrackException(const std::string& type, const std::string& message) noexcept;

// For a catch-all handler (`catch (...)`) where an exception must stop, such as the top frame of a
// thread: logs ERROR "<context> failed: <what>" ("<context> failed with an unknown exception" for
// one that is not a std::exception) and reports it with TrackException (its type name, or
// "unknown"). Call it only inside a handler. Never throws.
void ReportCurrentException(const std::string& context) noexcept;

}  // namespace Orvane::Core
