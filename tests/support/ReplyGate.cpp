/*
 * Handlers made by hold() block their server thread on one shared flag, which open() sets for all.
 */
#include "tests/support/ReplyGate.h"

namespace Orvane::Test {

LoopbackHttpServer::Handler ReplyGate::hold(Reply reply) {
  return [gate = open_, reply](const RecordedRequest&) {
    gate->waitUntil([](bool open) { return open; });
    return reply;
  };
}

void ReplyGate::open() {
  open_->change([](bool& open) { open = true; });
}

}  // namespace Orvane::Test
