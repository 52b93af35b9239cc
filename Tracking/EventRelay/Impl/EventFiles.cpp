#include "Tracking/EventRelay/Impl/EventFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/filesystem/WriteAll.h"

namespace Orvane::Tracking::Instant::EventFiles {
namespace {

constexpr const char* kUnknown = "unknown";

}  // namespace

WriteResult WriteNew(const ioPath& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {WriteResult::Stage::Open, errno};
  Errno error = Core::WriteAll(fd, text);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return {};
  ::unlink(path.c_str());
  return {WriteResult::Stage::Write, error};
}

UnnamedFile WriteUnnamed(const ioPath& folder, const std::string& text) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return {-1, {WriteResult::Stage::Open, errno}};
  const Errno error = Core::WriteAll(fd, text);
  if (error == 0) return {fd, {}};
  ::close(fd);
  return {-1, {WriteResult::Stage::Write, error}};
}

bool IsUnsupported(Errno error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

Errno LinkUnnamed(int fd, const ioPath& to) {
  if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return errno;
  // Without the capability for AT_EMPTY_PATH the file is named through its /proc link.
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

Errno PublishNoReplace(const ioPath& from, const ioPath& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: a hard link fails on an existing name as well.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

Errno CopyNew(const ioPath& from, const ioPath& to) {
  std::ifstream input(from, std::ios::binary);
  if (!input) return errno != 0 ? errno : EIO;
  const std::string text{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  if (input.bad()) return EIO;
  return WriteNew(to, text).error;
}

std::string SizeText(const ioPath& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? std::to_string(status.st_size) : kUnknown;
}

std::string LastWriteTimeText(const ioPath& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? std::to_string(status.st_mtim.tv_sec) : kUnknown;
}

}  // namespace Orvane::Tracking::Instant::EventFiles
