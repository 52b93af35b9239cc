#pragma once

#include <cstdint>

#include "Keel/IO/IByteDataInputEx.h"

namespace Orvane::Core {

// How a pipe input turns transfers into one Read. Not reference counted: the pipe owns it through
// std::unique_ptr, and it dies with the pipe. Used on the thread that reads the pipe.
class IByteDataInputProtocol {
 public:
  virtual ~IByteDataInputProtocol() = default;
  // Reads up to size bytes through the bound input's ReadRaw; returns the count it counts, which
  // the protocol defines (the Default protocol counts nothing of a transfer that stopped short,
  // the Raw one counts what came); the library's protocols, unbound, log an ERROR and return 0.
  // Never throws.
  virtual uint64_t Read(uint8_t* buffer, uint64_t size) = 0;
  // Binds the input to read through, not owned: the input is the pipe that owns this protocol.
  virtual void SetByteDataInput(IByteDataInputEx* input) = 0;
};

}  // namespace Orvane::Core
