/*
 * Asks the file system that holds a path how many bytes an ordinary user may still write.
 */
#include "src/utils/DiscSpace.h"

#include <glog/logging.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace Orvane::Util {

namespace {

// Marks a failed query; being the largest value, it passes a check for a minimum amount.
constexpr std::uint64_t kUnknownSpace = std::numeric_limits<std::uint64_t>::max();

}  // namespace

std::uint64_t GetDiscSpaceAvailableBytes(const boost::filesystem::path& path) {
  std::uint64_t available = kUnknownSpace;
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) == 0) {
    // The cast makes the multiplication 64-bit: 1000 blocks of 4096 bytes give 4096000.
    available = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  } else {
    LOG(INFO) << "Evaluating free space of the file system failed: " << std::strerror(errno);
  }
  LOG(INFO) << "Path \"" << path << "\" has " << available << " bytes available";
  return available;
}

}  // namespace Orvane::Util
