#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/filesystem/IDirectoryWatcher.h"

namespace Orvane::Core {

// A directory watcher over inotify with one thread of its own that waits on the inotify descriptor
// and an eventfd that the destructor signals. When the watched folder goes away, the thread tries
// once a second to watch it again and reports a change when it succeeds.
class InotifyDirectoryWatcher final : public IDirectoryWatcher {
 public:
  // Null when inotify or the watch cannot be set up (the reason is logged as a warning).
  static std::unique_ptr<InotifyDirectoryWatcher> Create(const ioPath& folder,
                                                         std::function<void()> callback);
  ~InotifyDirectoryWatcher() override;
  InotifyDirectoryWatcher(const InotifyDirectoryWatcher&) = delete;
  InotifyDirectoryWatcher& operator=(const InotifyDirectoryWatcher&) = delete;

 private:
  InotifyDirectoryWatcher(ioPath folder, std::function<void()> callback, int inotifyFd, int stopFd,
                          int watch);
  void run();
  // Reads every queued event; true when the watch was lost (folder removed or moved).
  bool drainEvents();
  void notify() const;

  const ioPath folder_;
  const std::function<void()> callback_;
  const int inotifyFd_;
  const int stopFd_;
  int watch_;
  std::thread thread_;
};

}  // namespace Orvane::Core
