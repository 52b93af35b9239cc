#pragma once

#include <filesystem>
#include <string>

#include "platform/filesystem/FileDescriptor.h"

namespace Orvane::Core {

// Proof that a process still uses what a lock file stands for: the process holds an flock(2) on
// the file for as long as this object lives. The kernel drops the lock when the process ends
// however it ends (kill -9 included), so a lock file that nobody holds marks an owner that is
// gone. A missing lock file proves nothing. Not copyable; REQUIRES external synchronization for
// one object.
//
// Not InstanceLock: that one excludes other runs, and whoever finds its file free takes it; this
// file is made by its owner alone, already held, and only a sweep takes it over once the owner is
// gone. Not the event store's FileLock either (a record lock that the store's processes share by
// its fixed name).
class OwnerLock {
 public:
  // Creates the lock file `file`, already locked when it appears under its name (it is made as
  // "<file>.new" and renamed). Throws std::system_error when it cannot.
  explicit OwnerLock(const std::filesystem::path& file);
  // The same for the lock file `name` (one plain name) of the folder open as `folder`: it is made,
  // renamed and removed relative to that folder, whatever its path leads to meanwhile. `folder`
  // may be closed once this is made.
  OwnerLock(int folder, std::string name);
  // Releases the lock; the file stays until its owner or a sweep removes it.
  ~OwnerLock();
  OwnerLock(const OwnerLock&) = delete;
  OwnerLock& operator=(const OwnerLock&) = delete;

  // Withdraws the proof for good: the lock file goes. Never throws.
  void disown() noexcept;

  // When the entry `name` of the folder open as `dir` is a lock file of this user (a regular file,
  // no link) that nobody holds, a descriptor holding its lock now, which the caller closes:
  // another sweep then leaves what the file stands for to this one. Otherwise -1. Never throws.
  static int takeAbandoned(int dir, const char* name) noexcept;

 private:
  OwnerLock(FileDescriptor folder, std::string name, std::string shown);

  FileDescriptor folder_;
  std::string name_;
  FileDescriptor descriptor_;
};

}  // namespace Orvane::Core
