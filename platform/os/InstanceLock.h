#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace Orvane::Core {

// An inter-process lock on a file: flock(2) on "<folder>/<name>.lock", created 0600 without
// following links. Every InstanceLock opens its own file description, so two objects of the same
// name exclude each other within one process too. The lock ends with unlock(), the object or the
// process. REQUIRES external synchronization for one object.
//
// Not OwnerLock, which marks a folder as still in use and is made held by its owner alone: here
// the file may already exist, and whichever run locks it first holds it. Not the event store's
// FileLock, whose record lock the FileLocks of one process share.
class InstanceLock {
 public:
  // `name` characters other than [A-Za-z0-9._-] become "_"; nothing is opened yet.
  InstanceLock(const std::string& name, std::filesystem::path folder);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  enum class Outcome {
    Held,         // this object holds the lock
    HeldByOther,  // another lock of the same file holds it
    Unavailable,  // the lock file cannot be opened or is not this user's (logged as a WARNING)
  };

  // Waits until the lock is held, unless it is Unavailable.
  Outcome lock();
  // Tries until `timeoutMs` has passed (0: once).
  Outcome tryLock(unsigned timeoutMs);
  // Releases the lock if held.
  void unlock();

  // The lock of this user named `name`: "<name>.lock" in $XDG_RUNTIME_DIR (private to the user)
  // when it is an absolute path of a folder, else "<name>-<uid>.lock" in the system's temporary
  // folder.
  static std::unique_ptr<InstanceLock> ForUser(const std::string& name);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::Core
