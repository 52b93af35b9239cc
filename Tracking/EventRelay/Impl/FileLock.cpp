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

std::runtime_error LockError(const std::string& what, const ioPath& path) {
  return std::runtime_error(what + " \"" + path.string() + "\": " + std::strerror(errno));
}

}  // namespace

// The open lock file of one path, shared by the FileLocks of that path in this process. Its open
// file description owns the lock (F_OFD_SETLK), so opening or closing other descriptors of the
// file elsewhere in the process never releases it.
class FileLock::Handle {
 public:
  explicit Handle(ioPath path) : path_(std::move(path)) { open(); }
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
    if (isStale()) reopen();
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
  void open() {
    if (!path_.parent_path().create_private_directories()) {
      throw LockError("Cannot create the folder of", path_);
    }
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) throw LockError("Cannot open lock file", path_);
    struct stat status {};
    ::fstat(fd_, &status);
    device_ = status.st_dev;
    inode_ = status.st_ino;
  }

  void reopen() {
    ::close(fd_);
    fd_ = -1;
    held_ = false;
    owner_ = nullptr;
    open();
  }

  // True when the path no longer names the file this handle has open (removed or replaced).
  bool isStale() const {
    struct stat status {};
    return ::stat(path_.c_str(), &status) != 0 || status.st_dev != device_ ||
           status.st_ino != inode_;
  }

  // Another process holding the lock gives false; any other failure throws.
  bool setLock(short type) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_OFD_SETLK, &request) == 0) return true;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw LockError("Cannot lock", path_);
  }

  const ioPath path_;
  // Guards the members below; never taken under the registry's lock, nor it under this one.
  std::mutex mutex_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool held_ = false;
  const FileLock* owner_ = nullptr;
  std::set<const FileLock*> contenders_;
};

namespace {

// The registry of the lock files this process has open, by path.
std::shared_ptr<FileLock::Handle> SharedHandle(const ioPath& path) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<FileLock::Handle>> handles;
  std::lock_guard lock(mutex);
  auto& slot = handles[path.lexically_normal().string()];
  auto handle = slot.lock();
  if (!handle) {
    handle = std::make_shared<FileLock::Handle>(path);
    slot = handle;
  }
  return handle;
}

}  // namespace

FileLock::FileLock(const ioPath& folder) : handle_(SharedHandle(folder / kLockFileName)) {
  handle_->want(this);
}

FileLock::~FileLock() { handle_->giveUp(this); }

bool FileLock::tryLock() { return handle_->tryLock(this); }

void FileLock::unlock() { handle_->giveUp(this); }

}  // namespace Orvane::Tracking::Instant
