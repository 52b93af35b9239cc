#pragma once

#include <functional>
#include <memory>

#include "platform/filesystem/ioPath.h"

namespace Orvane::Core {

// Watches one folder and calls back after its entries change. The callback runs on the watcher's
// own thread, never with a lock of the watcher held, and never after the watcher's destructor has
// returned; several changes may be reported by one call.
class IDirectoryWatcher {
 public:
  virtual ~IDirectoryWatcher() = default;
};

// Makes watchers. Safe for concurrent use.
class IDirectoryWatcherFactory {
 public:
  // The only mode: entries created, written, renamed into, out of or removed from `folder` itself
  // (not its subfolders).
  static constexpr int kFolderEntries = 2;

  virtual ~IDirectoryWatcherFactory() = default;

  // A watcher that calls `callback` after changes in `folder`; null (with a warning in the log)
  // when it cannot be made, for instance when the system's watch limits are exhausted, so that the
  // caller falls back to polling. A folder that is removed and made again is watched again.
  virtual std::unique_ptr<IDirectoryWatcher> createWatcher(const ioPath& folder, int mode,
                                                           std::function<void()> callback) = 0;
};

// The system's watcher factory (inotify).
std::shared_ptr<IDirectoryWatcherFactory> CreateDirectoryWatcherFactory();

}  // namespace Orvane::Core
