#pragma once

namespace Orvane {

// A lock shared between processes. REQUIRES external synchronization for one object.
class ILockableSync {
 public:
  virtual ~ILockableSync() = default;
  // Waits until held; false when the lock cannot be taken at all.
  virtual bool Lock() = 0;
  // False when not held within `timeout` milliseconds (0: one attempt).
  virtual bool TryLock(unsigned timeout) = 0;
  virtual void Unlock() = 0;
};

}  // namespace Orvane
