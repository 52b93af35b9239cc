#include "platform/filesystem/RegularFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/filesystem/FileDescriptor.h"

namespace Orvane::Core {
namespace {

using Outcome = RegularFileRead::Outcome;

// Reads to the end, one byte past `maxSize` at most; TooLarge when that byte came.
RegularFileRead ReadToEnd(int fd, std::size_t sizeHint, std::size_t maxSize) {
  RegularFileRead read;
  // The buffer never needs more than one byte past the bound, nor can it hold more than a string
  // can; the largest bound must not wrap this to nothing.
  const std::size_t limit = std::min(maxSize, read.text.max_size() - 1) + 1;
  read.text.resize(std::min(sizeHint, limit - 1) + 1);
  std::size_t size = 0;
  for (;;) {
    if (size == read.text.size()) {
      if (size == limit) break;
      // The file grew after its status was read.
      read.text.resize(std::min(limit, size * 2));
    }
    const auto got = ::read(fd, read.text.data() + size, read.text.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {Outcome::ReadFailed, errno, {}};
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  if (size > maxSize) return {Outcome::TooLarge, 0, {}};
  read.text.resize(size);
  return read;
}

}  // namespace

RegularFileRead ReadRegularFileAt(int folder, const std::filesystem::path& path,
                                  std::size_t maxSize, FollowLinks follow) {
  const int flags =
      O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow == FollowLinks::No ? O_NOFOLLOW : 0);
  const FileDescriptor fd(::openat(folder, path.c_str(), flags));
  if (fd.get() < 0) return {Outcome::OpenFailed, errno, {}};
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return {Outcome::StatusFailed, errno, {}};
  if (!S_ISREG(status.st_mode)) return {Outcome::NotRegular, 0, {}};
  if (static_cast<std::uintmax_t>(status.st_size) > maxSize) return {Outcome::TooLarge, 0, {}};
  return ReadToEnd(fd.get(), static_cast<std::size_t>(status.st_size), maxSize);
}

}  // namespace Orvane::Core
