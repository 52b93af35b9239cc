#pragma once

#include "tests/support/Eventually.h"
#include "tests/support/LoopbackHttpServer.h"

namespace Orvane::Test {

// Holds a server's replies back until the test opens the gate, so that requests can meet while one
// is pending. A held reply goes out anyway after a generous deadline, so a failing test ends.
class ReplyGate {
 public:
  // A handler that answers `reply` once the gate is open.
  LoopbackHttpServer::Handler hold(Reply reply);
  void open();

 private:
  Watched<bool> open_;
};

}  // namespace Orvane::Test
