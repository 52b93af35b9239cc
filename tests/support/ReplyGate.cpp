#include "tests/support/ReplyGate.h"

#include "tests/support/Eventually.h"

namespace Orvane::Test {

LoopbackHttpServer::Handler ReplyGate::hold(Reply reply) {
  return [this, reply](const RecordedRequest&) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kEventuallyDeadline, [this] { return open_; });
    return reply;
  };
}

void ReplyGate::open() {
  std::lock_guard lock(mutex_);
  open_ = true;
  changed_.notify_all();
}

}  // namespace Orvane::Test
