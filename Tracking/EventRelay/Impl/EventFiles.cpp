/*
 * Carries out the event store's file steps as bare system calls and hands each failure back as an
 * errno value. WriteUnnamed pairs with LinkUnnamed, and WriteNew with PublishNoReplace: the text
 * is written in full first, and only then gets its final name, which fails with EEXIST if taken.
 * No state is kept between calls.
 */
#include "Tracking/EventRelay/Impl/EventFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/filesystem/RegularFileReader.h"
#include "platform/filesystem/WriteAll.h"

namespace Orvane::Tracking::Instant::EventFiles {
namespace {

constexpr const char* kUnknown = "unknown";

}  // namespace

WriteResult WriteNew(int folder, const std::string& name, const std::string& text) {
  const int fd =
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {WriteResult::Stage::Open, errno};
  Errno error = Core::WriteAll(fd, text);
  // Some file systems report a failed write only at close, so its result counts too; an earlier
  // write error takes precedence.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return {};
  ::unlinkat(folder, name.c_str(), 0);
  return {WriteResult::Stage::Write, error};
}

UnnamedFile WriteUnnamed(int folder, const std::string& text) {
  const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return {-1, {WriteResult::Stage::Open, errno}};
  const Errno error = Core::WriteAll(fd, text);
  // The descriptor stays open and passes to the caller: closing it before LinkUnnamed would
  // discard the nameless file.
  if (error == 0) return {fd, {}};
  ::close(fd);
  return {-1, {WriteResult::Stage::Write, error}};
}

bool IsUnsupported(Errno error) {
  // EISDIR comes from kernels that do not know O_TMPFILE and see only a folder being opened for
  // writing.
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

Errno LinkUnnamed(int fd, int folder, const std::string& to) {
  if (::linkat(fd, "", folder, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
  // EEXIST returns here, since the second route would meet the same taken name.
  if (errno != ENOENT && errno != EPERM) return errno;
  // Without the capability for AT_EMPTY_PATH the file is named through its /proc link.
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // Without AT_SYMLINK_FOLLOW the call would try to link the /proc entry itself, not the open
  // file.
  return ::linkat(AT_FDCWD, link.c_str(), folder, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

Errno PublishNoReplace(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: a hard link fails on an existing name as well.
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return errno;
  ::unlinkat(folder, from.c_str(), 0);
  return 0;
}

Errno CopyNew(int folder, const std::string& from, const std::string& to, std::size_t maxSize) {
  auto read = Core::ReadRegularFileAt(folder, from, maxSize, Core::FollowLinks::No);
  // A refused read may carry no errno; EIO keeps 0 reserved for a completed copy.
  if (read.outcome != Core::RegularFileRead::Outcome::Read)
    return read.error != 0 ? read.error : EIO;
  return WriteNew(folder, to, read.text).error;
}

Errno Remove(int folder, const std::string& name) {
  return ::unlinkat(folder, name.c_str(), 0) == 0 ? 0 : errno;
}

std::string SizeText(int folder, const std::string& name) {
  struct stat status {};
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
             ? std::to_string(status.st_size)
             : kUnknown;
}

std::string LastWriteTimeText(int folder, const std::string& name) {
  struct stat status {};
  // Whole seconds since the epoch; the nanoseconds are dropped.
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
             ? std::to_string(status.st_mtim.tv_sec)
             : kUnknown;
}

}  // namespace Orvane::Tracking::Instant::EventFiles
