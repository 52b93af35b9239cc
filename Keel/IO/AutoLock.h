#pragma once

#include "Keel/IO/ILockable.h"

namespace Orvane {

// Holds a lockable's lock for one scope. A null lockable is neither locked nor unlocked.
class AutoLock {
 public:
  explicit AutoLock(ILockable* lockable);
  ~AutoLock();
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  ILockable* lockable_;
};

}  // namespace Orvane
