#pragma once

#include <memory>

#include "tests/support/Eventually.h"
#include "tests/support/LoopbackHttpServer.h"

namespace Orvane::Test {

// Holds a server's replies back until the test opens the gate, so that requests can meet while one
// is pending. A held reply goes out anyway after a generous deadline, so a failing test ends. The
// handlers share the gate's state, so a server thread that has just let a reply through never
// touches a gate that is gone.
class ReplyGate {
 public:
  // A handler that answers `reply` once the gate is open.
  LoopbackHttpServer::Handler hold(Reply reply);
  void open();

 private:
  std::shared_ptr<Watched<bool>> open_ = std::make_shared<Watched<bool>>(false);
};

}  // namespace Orvane::Test
