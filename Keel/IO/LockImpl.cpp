/*
 * Backs the lock, try-lock and unlock calls with one std::mutex.
 */
#include "Keel/IO/LockImpl.h"

namespace Orvane {

void LockImpl::Lock_Impl() { mutex_.lock(); }

bool LockImpl::TryLock_Impl() { return mutex_.try_lock(); }

void LockImpl::Unlock_Impl() { mutex_.unlock(); }

}  // namespace Orvane
