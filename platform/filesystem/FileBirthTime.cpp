#include "platform/filesystem/FileBirthTime.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace Orvane {

FileBirthTime FileBirthTime::Read(const std::filesystem::path& path) {
  struct statx status {};
  if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME, &status) != 0) return {};
  FileBirthTime result;
  result.found = true;
  // A zero birth time is what file systems without one report for files they did not create.
  if ((status.stx_mask & STATX_BTIME) != 0 && status.stx_btime.tv_sec != 0) {
    result.seconds = static_cast<std::time_t>(status.stx_btime.tv_sec);
  }
  return result;
}

std::string FormatLocalTime(std::time_t seconds) {
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

}  // namespace Orvane
