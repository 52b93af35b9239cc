#pragma once

#include <filesystem>

namespace Orvane::Core {

// The folder that receives crash reports ("crash-<pid>.txt") and "exceptions.jsonl"; the program
// sets it to its log folder at start-up. Until it is set (or after it is set to an empty path),
// exceptions are only logged and crash reports go to standard error. Safe for concurrent use.
void SetCrashReportFolder(const std::filesystem::path& folder);
std::filesystem::path GetCrashReportFolder();

// The crash report file of this process as a NUL-terminated text, empty when no folder is set.
// Async-signal-safe: meant for the crash handler's signal-time writer only.
const char* CrashReportFileForSignal() noexcept;

}  // namespace Orvane::Core
