#pragma once

#include <filesystem>
#include <string>

namespace Orvane::Core {

// Reports an exception that a component swallowed: logs it as an ERROR and, once the log folder is
// known, appends one JSON line {"time","type","message"} to "exceptions.jsonl" in it.
// Safe for concurrent use; never throws (a failed append is logged and dropped).
void TrackException(const std::string& type, const std::string& message);

// Sets the folder that receives "exceptions.jsonl"; an empty path turns the file off again.
// Until it is set, reports are only logged. Safe for concurrent use.
void SetExceptionLogFolder(const std::filesystem::path& folder);

}  // namespace Orvane::Core
