#pragma once

#include <memory>

#include "src/utils/ILockableSync.h"

namespace Orvane::Util {

// A single-instance lock of this user named `name`, held across processes (flock on a private
// file). Two objects of the same name exclude each other. Lock and TryLock are false only while
// another holder has it; a lock file that cannot be used gives true with a WARNING, unheld.
std::unique_ptr<ILockableSync> CreateMutexInstance(const char* name);

}  // namespace Orvane::Util
