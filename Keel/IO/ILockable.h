#pragma once

namespace Orvane {

// A lock that callers take around sequences of operations that must not interleave. Not recursive.
class ILockable {
 public:
  virtual ~ILockable() = default;
  virtual void Lock() = 0;
  // False, leaving the lock as it is, when another holder has it.
  virtual bool TryLock() = 0;
  virtual void Unlock() = 0;
};

}  // namespace Orvane
