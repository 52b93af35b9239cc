#pragma once

#include <cstdint>

#include "Keel/IO/IByteDataOutputEx.h"

namespace Orvane::Core {

// How a pipe output turns transfers into a write. Owned by its stream through std::unique_ptr; the
// stream it is bound to is not owned.
class IByteDataOutputProtocol {
 public:
  virtual ~IByteDataOutputProtocol() = default;
  virtual uint64_t Write(const uint8_t* buffer, uint64_t size) = 0;
  virtual void SetByteDataOutput(IByteDataOutputEx* output) = 0;
};

}  // namespace Orvane::Core
