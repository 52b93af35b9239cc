#include "src/utils/InstanceMutex.h"

#include <glog/logging.h>

#include "platform/os/InstanceLock.h"

namespace Orvane::Util {

namespace {

// Only a lock that another process holds stops a run. A lock file that cannot be used (planted by
// someone else in a shared folder, say) must not let anybody stop every run of this user: the run
// goes on without the lock.
class InstanceMutex : public ILockableSync {
 public:
  explicit InstanceMutex(const char* name)
      : lock_(Core::InstanceLock::ForUser(name == nullptr ? "" : name)) {}
  bool Lock() override { return Taken(lock_->lock()); }
  bool TryLock(unsigned timeout) override { return Taken(lock_->tryLock(timeout)); }
  void Unlock() override { lock_->unlock(); }

 private:
  static bool Taken(Core::InstanceLock::Outcome outcome) {
    using Outcome = Core::InstanceLock::Outcome;
    if (outcome == Outcome::Unavailable) {
      LOG(WARNING) << "Single-instance lock unavailable; going on without it";
    }
    return outcome != Outcome::HeldByOther;
  }

  std::unique_ptr<Core::InstanceLock> lock_;
};

}  // namespace

std::unique_ptr<ILockableSync> CreateMutexInstance(const char* name) {
  return std::make_unique<InstanceMutex>(name);
}

}  // namespace Orvane::Util
