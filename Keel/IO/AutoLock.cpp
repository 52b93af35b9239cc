/*
 * Ties a lock to the object's lifetime, so early returns and exceptions release it too.
 */
#include "Keel/IO/AutoLock.h"

namespace Orvane {

AutoLock::AutoLock(ILockable* lockable) : lockable_(lockable) {
  if (lockable_ != nullptr) lockable_->Lock();
}

AutoLock::~AutoLock() {
  if (lockable_ != nullptr) lockable_->Unlock();
}

}  // namespace Orvane
