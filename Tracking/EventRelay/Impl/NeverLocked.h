#pragma once

#include "Tracking/EventRelay/IStorage.h"

namespace Orvane::Tracking::Instant {

// The lock of a pipeline that does not send: never held, so it never keeps other processes from
// sending.
class NeverLocked final : public IConcurrency {
 public:
  bool tryLock() override { return false; }
  void unlock() override {}
};

}  // namespace Orvane::Tracking::Instant
