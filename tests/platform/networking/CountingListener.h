#pragma once

#include <cstddef>
#include <memory>

namespace Orvane::Networking::TestSupport {

// A TCP listener on 127.0.0.1 (ephemeral port) that accepts every connection, counts it and closes
// it at once, before reading a byte: it shows whether a client reached this machine at all, and a
// client that did is not left waiting for an answer. Safe to call from any thread.
class CountingListener {
 public:
  // Throws std::runtime_error when no port can be bound.
  CountingListener();
  ~CountingListener();
  CountingListener(const CountingListener&) = delete;
  CountingListener& operator=(const CountingListener&) = delete;

  int port() const;
  // Stops accepting, then counts every connection made so far, those still queued included.
  std::size_t stopAndCount();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::Networking::TestSupport
