/*
 * Reports changes in one folder by running a callback on a dedicated thread. Create sets up the
 * inotify descriptor, the first watch and an eventfd, then the constructor starts the thread in
 * run(). That loop polls both descriptors, drains queued events and calls notify() once per batch.
 * After the start only the thread touches watch_, so it needs no lock; the destructor signals the
 * eventfd and joins before closing either descriptor.
 */
#include "platform/filesystem/InotifyDirectoryWatcher.h"

#include <glog/logging.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <boost/core/demangle.hpp>
#include <cerrno>
#include <cstring>

#include "platform/crash/TrackException.h"

namespace Orvane::Core {
namespace {

// IN_CLOSE_WRITE reports a written file once its writer closes it, not at each write. IN_ONLYDIR
// makes adding the watch fail when the path is not a folder.
constexpr std::uint32_t kWatchedEvents = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                         IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr int kRewatchIntervalMs = 1000;
constexpr int kNoWatch = -1;

class InotifyWatcherFactory final : public IDirectoryWatcherFactory {
 public:
  std::unique_ptr<IDirectoryWatcher> createWatcher(const ioPath& folder, int mode,
                                                   std::function<void()> callback) override {
    if (mode != kFolderEntries) {
      LOG(WARNING) << "Unknown directory watch mode " << mode;
      return nullptr;
    }
    return InotifyDirectoryWatcher::Create(folder, std::move(callback));
  }
};

}  // namespace

std::shared_ptr<IDirectoryWatcherFactory> CreateDirectoryWatcherFactory() {
  return std::make_shared<InotifyWatcherFactory>();
}

std::unique_ptr<InotifyDirectoryWatcher> InotifyDirectoryWatcher::Create(
    const ioPath& folder, std::function<void()> callback) {
  const int inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotifyFd < 0) {
    LOG(WARNING) << "Cannot start watching " << folder << ": " << std::strerror(errno);
    return nullptr;
  }
  const int watch = inotify_add_watch(inotifyFd, folder.c_str(), kWatchedEvents);
  // Skipped after a failed watch, so that errno still holds that failure for the log line.
  const int stopFd = watch < 0 ? -1 : eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (watch < 0 || stopFd < 0) {
    LOG(WARNING) << "Cannot watch " << folder << ": " << std::strerror(errno);
    ::close(inotifyFd);
    return nullptr;
  }
  return std::unique_ptr<InotifyDirectoryWatcher>(
      new InotifyDirectoryWatcher(folder, std::move(callback), inotifyFd, stopFd, watch));
}

// thread_ is the last member declared, so the others are initialized before run() reads them.
InotifyDirectoryWatcher::InotifyDirectoryWatcher(ioPath folder, std::function<void()> callback,
                                                 int inotifyFd, int stopFd, int watch)
    : folder_(std::move(folder)),
      callback_(std::move(callback)),
      inotifyFd_(inotifyFd),
      stopFd_(stopFd),
      watch_(watch),
      thread_([this] { run(); }) {}

InotifyDirectoryWatcher::~InotifyDirectoryWatcher() {
  const std::uint64_t one = 1;
  if (::write(stopFd_, &one, sizeof one) < 0) PLOG(WARNING) << "Cannot stop watching " << folder_;
  // Waits for a callback still in progress, and keeps the descriptors open while the thread may
  // poll them.
  thread_.join();
  ::close(stopFd_);
  ::close(inotifyFd_);
}

void InotifyDirectoryWatcher::run() {
  std::array<pollfd, 2> fds{pollfd{inotifyFd_, POLLIN, 0}, pollfd{stopFd_, POLLIN, 0}};
  for (;;) {
    // Without a watch, poll times out after 1000 ms to retry; with one it sleeps until an event or
    // the stop signal.
    const int ready = ::poll(fds.data(), fds.size(), watch_ == kNoWatch ? kRewatchIntervalMs : -1);
    if (ready < 0 && errno != EINTR) {
      PLOG(WARNING) << "Watching " << folder_ << " ended";
      return;
    }
    // Tested before the events, so a pending stop wins over another callback.
    if (fds[1].revents != 0) return;
    if (fds[0].revents != 0) {
      if (drainEvents()) {
        // A moved folder would otherwise stay watched at its new place; for a deleted one the
        // kernel has already dropped the watch.
        inotify_rm_watch(inotifyFd_, watch_);
        watch_ = kNoWatch;
      }
      notify();
    } else if (watch_ == kNoWatch) {
      // Reached only when no events are waiting, so a leftover IN_IGNORED of the old watch is not
      // taken for the loss of the new one.
      watch_ = inotify_add_watch(inotifyFd_, folder_.c_str(), kWatchedEvents);
      if (watch_ != kNoWatch) notify();
    }
  }
}

bool InotifyDirectoryWatcher::drainEvents() {
  bool lost = false;
  alignas(inotify_event) std::array<char, 16 * 1024> buffer;
  for (;;) {
    const ssize_t size = ::read(inotifyFd_, buffer.data(), buffer.size());
    // The descriptor is non-blocking, so an empty queue ends the loop with EAGAIN.
    if (size <= 0) return lost;
    for (ssize_t at = 0; at < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) lost = true;
      // Records vary in length: len counts the name with its padding, so a 16-byte header with len
      // 16 moves on by 32.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

void InotifyDirectoryWatcher::notify() const {
  // An exception leaving the thread's function would end the process through std::terminate.
  try {
    callback_();
  } catch (const std::exception& e) {
    LOG(WARNING) << "Directory watcher callback failed: " << e.what();
    TrackException(boost::core::demangle(typeid(e).name()), e.what());
  } catch (...) {
    LOG(WARNING) << "Directory watcher callback failed";
    TrackException("unknown", "Directory watcher callback failed");
  }
}

}  // namespace Orvane::Core
