#pragma once

#include <memory>

#include "Tracking/EventRelay/IStorage.h"
#include "Tracking/EventRelay/Impl/StoreFolder.h"

namespace Orvane::Tracking::Instant {

// The store's inter-process lock: an exclusive fcntl write lock on the whole of the empty file
// "orvane_statistics" in the store folder, taken without waiting. The file is opened in the folder
// held (never through a link), and in the one held anew when the folder went away.
//
// The lock belongs to an open file description that all FileLocks of one folder path in the process
// share, and within the process one FileLock at a time holds it. When the holder goes away while
// another FileLock of the folder wants the lock, the process keeps it and the next tryLock of that
// FileLock takes it over, so a new pipeline replacing an old one never lets another process in
// between. A lock file that is removed (with its folder) is made again on the next tryLock, in a
// folder held anew as often as a cache cleaner removes it again at once (a few times at most).
//
// Not Core::InstanceLock (flock, each object excludes every other) nor Core::OwnerLock (a mark of
// a folder in use): the store's processes agree on a POSIX record lock of this one file, and the
// lock passes between the pipelines of one process without being let go.
//
// Construction opens (and creates, 0600) the lock file but takes nothing; throws
// std::runtime_error when the folder cannot be held or the file cannot be opened. One object is
// used by one thread.
class FileLock final : public IConcurrency {
 public:
  explicit FileLock(std::shared_ptr<StoreFolder> folder);
  ~FileLock() override;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool tryLock() override;
  void unlock() override;

  class Handle;

 private:
  std::shared_ptr<Handle> handle_;
};

}  // namespace Orvane::Tracking::Instant
