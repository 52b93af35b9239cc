#include "tests/support/ReplyGate.h"

#include "tests/support/Eventually.h"

namespace Orvane::Test {

LoopbackHttpServer::Handler ReplyGate::hold(Reply reply) {
  return [state = state_, reply](const RecordedRequest&) {
    std::unique_lock lock(state->mutex);
    state->changed.wait_for(lock, kEventuallyDeadline, [&state] { return state->open; });
    return reply;
  };
}

void ReplyGate::open() {
  std::lock_guard lock(state_->mutex);
  state_->open = true;
  state_->changed.notify_all();
}

}  // namespace Orvane::Test
