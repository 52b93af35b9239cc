#include "platform/filesystem/FolderOwnership.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/filesystem/FileDescriptor.h"

namespace Orvane::Core {

namespace {

constexpr mode_t kLockFileMode = 0600;
// The name the lock file is made and locked under before it gets its own.
constexpr const char* kNewLockFile = "owner.lock.new";

bool IsOwnNumberedName(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool IsMine(const struct stat& status) { return status.st_uid == ::geteuid(); }

int TryLock(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Whether `folder` (opened as `dir`) is abandoned: its lock file is this user's and is now locked
// through `lock`, and still is the file under that name (its owner may have withdrawn it
// meanwhile).
bool LockAbandoned(int dir, FileDescriptor& lock) {
  struct stat opened {};
  if (!lock.valid() || ::fstat(lock.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      !IsMine(opened)) {
    return false;
  }
  if (TryLock(lock.get()) != 0) return false;
  struct stat named {};
  return ::fstatat(dir, FolderOwnership::kLockFile, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Removes `folder` when it is this user's, no link, and abandoned; the lock is held while it goes,
// so that another sweep leaves it to this one.
bool RemoveIfAbandoned(const std::filesystem::path& folder) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || !IsMine(status)) {
    return false;
  }
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened {};
  if (!dir.valid() || ::fstat(dir.get(), &opened) != 0 || opened.st_ino != status.st_ino ||
      opened.st_dev != status.st_dev) {
    return false;
  }
  FileDescriptor lock(::openat(dir.get(), FolderOwnership::kLockFile,
                               O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!LockAbandoned(dir.get(), lock)) return false;
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return !error;
}

}  // namespace

FolderOwnership::FolderOwnership(const std::filesystem::path& folder) : file_(folder / kLockFile) {
  const std::filesystem::path made = folder / kNewLockFile;
  descriptor_ =
      ::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLockFileMode);
  if (descriptor_ < 0) {
    throw std::system_error(errno, std::generic_category(), "Cannot create " + made.string());
  }
  // Locked before it takes the name that sweeps look at, so no sweep ever finds it unheld while
  // this process lives.
  if (TryLock(descriptor_) != 0 || ::rename(made.c_str(), file_.c_str()) != 0) {
    const int failure = errno;
    ::unlink(made.c_str());
    ::close(descriptor_);
    throw std::system_error(failure, std::generic_category(), "Cannot lock " + file_.string());
  }
}

FolderOwnership::~FolderOwnership() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void FolderOwnership::disown() noexcept { ::unlink(file_.c_str()); }

std::size_t FolderOwnership::removeAbandoned(const std::filesystem::path& base,
                                             const std::string& prefix,
                                             const std::filesystem::path& own) noexcept {
  std::size_t removed = 0;
  try {
    std::error_code error;
    for (std::filesystem::directory_iterator it(base, error), end; !error && it != end;
         it.increment(error)) {
      const std::filesystem::path& folder = it->path();
      if (folder == own || !IsOwnNumberedName(folder.filename().string(), prefix)) continue;
      if (RemoveIfAbandoned(folder)) ++removed;
    }
  } catch (...) {
    // An entry that cannot be named or examined ends the pass; nothing is reported.
  }
  return removed;
}

}  // namespace Orvane::Core
