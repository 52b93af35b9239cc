#include "Tracking/EventRelay/Impl/FileLock.h"

#include <fcntl.h>
#include <glog/logging.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

namespace Orvane::Tracking::Instant {
namespace {

constexpr const char* kLockFileName = "orvane_statistics";

std::runtime_error LockError(const std::string& what, const ioPath& path, int error) {
  return std::runtime_error(what + " \"" + path.string() + "\": " + std::strerror(error));
}

}  // namespace

// The open lock file of one store folder, shared by the FileLocks of that folder in this process.
// Its open file description owns the lock (F_OFD_SETLK), so opening or closing other descriptors
// of the file elsewhere in the process never releases it.
class FileLock::Handle {
 public:
  explicit Handle(std::shared_ptr<StoreFolder> folder)
      : folder_(std::move(folder)), path_(folder_->path() / kLockFileName) {
    // Why was logged where the folder was refused.
    if (!open()) throw std::runtime_error("Cannot hold the folder of \"" + path_.string() + "\"");
  }
  ~Handle() { ::close(fd_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  void want(const FileLock* who) {
    std::lock_guard lock(mutex_);
    contenders_.insert(who);
  }

  bool tryLock(const FileLock* who) {
    std::lock_guard lock(mutex_);
    contenders_.insert(who);
    // A folder that cannot be held again has nothing to send (its refusal was logged once).
    if (isStale() && !reopen()) return false;
    if (owner_ != nullptr) return owner_ == who;
    if (!held_) held_ = setLock(F_WRLCK);
    if (held_) owner_ = who;
    return held_;
  }

  // `who` no longer wants the lock. The process keeps it only for another FileLock that does.
  void giveUp(const FileLock* who) {
    std::lock_guard lock(mutex_);
    contenders_.erase(who);
    if (owner_ == who) owner_ = nullptr;
    if (contenders_.empty() && held_) {
      setLock(F_UNLCK);
      held_ = false;
    }
  }

 private:
  // Opens the lock file in the folder held; false when no folder can be held.
  bool open() {
    in_ = folder_->usable();
    for (int attempt = 1; in_; ++attempt) {
      fd_ = ::openat(in_->fd(), kLockFileName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd_ >= 0) break;
      const int error = errno;
      // Removed right after it was held, by a cache cleaner: hold it anew.
      if (!in_->isGone() || attempt == StoreFolder::kHoldAttempts) {
        throw LockError("Cannot open lock file", path_, error);
      }
      in_ = folder_->remake(in_);
    }
    if (!in_) return false;
    struct stat status {};
    ::fstat(fd_, &status);
    device_ = status.st_dev;
    inode_ = status.st_ino;
    return true;
  }

  bool reopen() {
    ::close(fd_);
    fd_ = -1;
    held_ = false;
    owner_ = nullptr;
    return open();
  }

  // True when the folder went away or the store holds it anew, or the lock file's name in the
  // folder no longer names the file this handle has open (removed or replaced).
  bool isStale() const {
    if (!in_ || folder_->current() != in_ || in_->isGone()) return true;
    struct stat status {};
    return ::fstatat(in_->fd(), kLockFileName, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
           status.st_dev != device_ || status.st_ino != inode_;
  }

  // Another process holding the lock gives false; any other failure throws.
  bool setLock(short type) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_OFD_SETLK, &request) == 0) return true;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw LockError("Cannot lock", path_, errno);
  }

  const std::shared_ptr<StoreFolder> folder_;
  // For messages only.
  const ioPath path_;
  // Guards the members below; never taken under the registry's lock, nor it under this one.
  std::mutex mutex_;
  // The folder the lock file was opened in.
  std::shared_ptr<const Core::HeldFolder> in_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool held_ = false;
  const FileLock* owner_ = nullptr;
  std::set<const FileLock*> contenders_;
};

namespace {

// The registry of the lock files this process has open, by the path of their folder.
std::shared_ptr<FileLock::Handle> SharedHandle(const std::shared_ptr<StoreFolder>& folder) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<FileLock::Handle>> handles;
  std::lock_guard lock(mutex);
  auto& slot = handles[folder->path().lexically_normal().string()];
  auto handle = slot.lock();
  if (!handle) {
    handle = std::make_shared<FileLock::Handle>(folder);
    slot = handle;
  }
  return handle;
}

}  // namespace

FileLock::FileLock(std::shared_ptr<StoreFolder> folder) : handle_(SharedHandle(folder)) {
  handle_->want(this);
}

FileLock::~FileLock() { handle_->giveUp(this); }

bool FileLock::tryLock() { return handle_->tryLock(this); }

void FileLock::unlock() { handle_->giveUp(this); }

}  // namespace Orvane::Tracking::Instant
