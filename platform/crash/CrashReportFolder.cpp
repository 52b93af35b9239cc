#include "platform/crash/CrashReportFolder.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

namespace Orvane::Core {
namespace {

std::mutex g_folderMutex;
std::filesystem::path g_folder;
// Kept as a fixed buffer so a signal handler can read it without allocating or locking.
char g_crashFile[4096];

}  // namespace

void SetCrashReportFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(g_folderMutex);
  g_folder = folder;
  std::string file;
  if (!folder.empty()) {
    file = (folder / ("crash-" + std::to_string(::getpid()) + ".txt")).string();
  }
  // A path too long for the buffer turns crash files off rather than writing elsewhere.
  if (file.size() >= sizeof g_crashFile) file.clear();
  std::memcpy(g_crashFile, file.c_str(), file.size() + 1);
}

std::filesystem::path GetCrashReportFolder() {
  std::lock_guard lock(g_folderMutex);
  return g_folder;
}

const char* CrashReportFileForSignal() noexcept { return g_crashFile; }

}  // namespace Orvane::Core
