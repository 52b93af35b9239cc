#include "platform/filesystem/OwnerLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/filesystem/ExclusiveFlock.h"
#include "platform/filesystem/FileDescriptor.h"
#include "platform/filesystem/FolderDescriptors.h"

namespace Orvane::Core {

namespace {

constexpr mode_t kLockFileMode = 0600;
// The suffix of the name a lock file is made and locked under before it gets its own.
constexpr const char* kNewSuffix = ".new";

// Whether `lock`, opened as `name` in `dir`, is this user's regular file, is now locked through
// it, and still is the file under that name (its owner may have withdrawn it meanwhile).
bool LockAbandoned(int dir, const char* name, const FileDescriptor& lock) {
  struct stat opened {};
  if (!lock.valid() || ::fstat(lock.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      opened.st_uid != ::geteuid()) {
    return false;
  }
  if (ExclusiveFlock(lock.get(), false) != 0) return false;
  struct stat named {};
  return ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

}  // namespace

OwnerLock::OwnerLock(const std::filesystem::path& file)
    : OwnerLock(OpenFolderOf(file, "Cannot create"), file.filename().string(), file.string()) {}

OwnerLock::OwnerLock(int folder, std::string name)
    : OwnerLock(DuplicateFolder(folder, "Cannot lock " + name), name, name) {}

OwnerLock::OwnerLock(FileDescriptor folder, std::string name, std::string shown)
    : folder_(std::move(folder)), name_(std::move(name)), descriptor_(-1) {
  const std::string made = name_ + kNewSuffix;
  descriptor_.reset(::openat(folder_.get(), made.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLockFileMode));
  if (!descriptor_.valid()) {
    throw std::system_error(errno, std::generic_category(), "Cannot create " + shown + kNewSuffix);
  }
  // Locked before it takes the name that sweeps look at, so no sweep ever finds it unheld while
  // this process lives.
  int failure = ExclusiveFlock(descriptor_.get(), false);
  if (failure == 0 && ::renameat(folder_.get(), made.c_str(), folder_.get(), name_.c_str()) != 0) {
    failure = errno;
  }
  if (failure != 0) {
    ::unlinkat(folder_.get(), made.c_str(), 0);
    throw std::system_error(failure, std::generic_category(), "Cannot lock " + shown);
  }
}

OwnerLock::~OwnerLock() = default;

void OwnerLock::disown() noexcept { ::unlinkat(folder_.get(), name_.c_str(), 0); }

int OwnerLock::takeAbandoned(int dir, const char* name) noexcept {
  FileDescriptor lock(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!LockAbandoned(dir, name, lock)) return -1;
  return lock.release();
}

}  // namespace Orvane::Core
