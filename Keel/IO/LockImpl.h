#pragma once

#include <mutex>

namespace Orvane {

// The mutex behind a stream's ILockable operations. Not recursive; built unlocked.
class LockImpl {
 public:
  LockImpl() = default;
  LockImpl(const LockImpl&) = delete;
  LockImpl& operator=(const LockImpl&) = delete;

  void Lock_Impl();
  bool TryLock_Impl();
  void Unlock_Impl();

 private:
  std::mutex mutex_;
};

}  // namespace Orvane

// Implements the three ILockable operations of a stream by forwarding to its LockImpl member named
// by the argument.
#define ORVANE_IMPLEMENT_LOCKABLE(lock)                   \
  void Lock() override { lock.Lock_Impl(); }              \
  bool TryLock() override { return lock.TryLock_Impl(); } \
  void Unlock() override { lock.Unlock_Impl(); }
