#pragma once

namespace Orvane {

// A lock that callers take around sequences of operations that must not interleave; the object it
// belongs to never takes it itself. Not recursive: the thread that holds it must not Lock or
// TryLock it again, and only that thread unlocks it.
class ILockable {
 public:
  virtual ~ILockable() = default;
  // Blocks until the caller holds the lock.
  virtual void Lock() = 0;
  // Takes the lock when it is free; otherwise false at once, leaving it to its holder.
  virtual bool TryLock() = 0;
  virtual void Unlock() = 0;
};

}  // namespace Orvane
