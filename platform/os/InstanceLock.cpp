#include "platform/os/InstanceLock.h"

#include <fcntl.h>
#include <glog/logging.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/base/Identifier.h"
#include "platform/filesystem/ExclusiveFlock.h"
#include "platform/networking/LogSafe.h"

namespace Orvane::Core {

namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(10);

std::string SafeName(const std::string& name) {
  std::string out = name.empty() ? std::string("instance") : name;
  for (char& c : out) {
    if (!Util::IsIdentifierChar(c)) c = '_';
  }
  return out;
}

}  // namespace

// Owns the lock file's descriptor; the lock is the descriptor's flock.
class InstanceLock::Impl {
 public:
  using Outcome = InstanceLock::Outcome;

  explicit Impl(std::filesystem::path file) : file_(std::move(file)) {}
  ~Impl() {
    unlock();
    if (fd_ >= 0) close(fd_);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  Outcome attempt(bool wait) {
    if (held_) return Outcome::Held;
    if (!open()) return Outcome::Unavailable;
    const int error = ExclusiveFlock(fd_, wait);
    held_ = error == 0;
    if (held_) return Outcome::Held;
    // Only a lock that another description holds means another holder; any other failure of
    // flock (no locks on this file system, no memory) leaves nobody holding it.
    if (error == EWOULDBLOCK) return Outcome::HeldByOther;
    LOG(WARNING) << "Cannot lock " << LogSafeText(file_.string()) << ": " << std::strerror(error);
    return Outcome::Unavailable;
  }

  void unlock() {
    if (!held_) return;
    flock(fd_, LOCK_UN);
    held_ = false;
  }

 private:
  bool open() {
    if (fd_ >= 0) return true;
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      LOG(WARNING) << "Cannot open lock file " << LogSafeText(file_.string()) << ": "
                   << std::strerror(errno);
      return false;
    }
    struct stat info {};
    // In a shared folder another user may have made the file first; their lock is not ours.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
      LOG(WARNING) << "Lock file " << LogSafeText(file_.string())
                   << " is not a regular file of this user";
      close(fd);
      return false;
    }
    fd_ = fd;
    return true;
  }

  const std::filesystem::path file_;
  int fd_ = -1;
  bool held_ = false;
};

InstanceLock::InstanceLock(const std::string& name, std::filesystem::path folder)
    : impl_(std::make_unique<Impl>(std::move(folder) / (SafeName(name) + ".lock"))) {}

InstanceLock::~InstanceLock() = default;

std::unique_ptr<InstanceLock> InstanceLock::ForUser(const std::string& name) {
  std::error_code ec;
  // A runtime folder that is not there (left over from another session, or passed on by su) would
  // make every run look like a second instance.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && runtime[0] == '/' && std::filesystem::is_directory(runtime, ec)) {
    return std::make_unique<InstanceLock>(name, runtime);
  }
  auto temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return std::make_unique<InstanceLock>(name + "-" + std::to_string(geteuid()), temp);
}

InstanceLock::Outcome InstanceLock::lock() { return impl_->attempt(true); }

InstanceLock::Outcome InstanceLock::tryLock(unsigned timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const Outcome outcome = impl_->attempt(false);
    if (outcome != Outcome::HeldByOther || std::chrono::steady_clock::now() >= deadline) {
      return outcome;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

void InstanceLock::unlock() { impl_->unlock(); }

}  // namespace Orvane::Core
