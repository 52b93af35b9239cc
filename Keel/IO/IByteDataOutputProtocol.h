#pragma once

#include <cstdint>

#include "Keel/IO/IByteDataOutputEx.h"

namespace Orvane::Core {

// How a pipe output turns transfers into one Write. Not reference counted: the pipe owns it
// through std::unique_ptr, and it dies with the pipe. Used on the thread that writes the pipe.
class IByteDataOutputProtocol {
 public:
  virtual ~IByteDataOutputProtocol() = default;
  // Writes up to size bytes through the bound output's WriteRaw; returns the count it counts,
  // which the protocol defines (the Default protocol counts nothing of a transfer that stopped
  // short, the Raw one counts what went); the library's protocols, unbound, log an ERROR and
  // return 0. Never throws.
  virtual uint64_t Write(const uint8_t* buffer, uint64_t size) = 0;
  // Binds the output to write through, not owned: the output is the pipe that owns this protocol.
  virtual void SetByteDataOutput(IByteDataOutputEx* output) = 0;
};

}  // namespace Orvane::Core
