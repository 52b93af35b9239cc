#pragma once

#include <condition_variable>
#include <mutex>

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
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

}  // namespace Orvane::Test
