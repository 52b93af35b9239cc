#pragma once

#include <cstdint>

#include "Keel/IO/IByteDataInputEx.h"

namespace Orvane::Core {

// How a pipe input turns transfers into a read. Owned by its stream through std::unique_ptr; the
// stream it is bound to is not owned.
class IByteDataInputProtocol {
 public:
  virtual ~IByteDataInputProtocol() = default;
  virtual uint64_t Read(uint8_t* buffer, uint64_t size) = 0;
  virtual void SetByteDataInput(IByteDataInputEx* input) = 0;
};

}  // namespace Orvane::Core
