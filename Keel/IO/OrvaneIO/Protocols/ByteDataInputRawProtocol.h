#pragma once

#include <cstdint>

#include "Keel/IO/IByteDataInputProtocol.h"

namespace Orvane::Core {

// Reads with one transfer and returns what it moved, whether or not it failed. Unbound, logs
// "Implementation IByteDataInputEx not defined" and returns 0.
class ByteDataInputRawProtocol : public virtual IByteDataInputProtocol {
 public:
  uint64_t Read(uint8_t* buffer, uint64_t size) override;
  // The pipe is not owned; it owns this protocol.
  void SetByteDataInput(IByteDataInputEx* pipe) override;

 private:
  IByteDataInputEx* pipe_ = nullptr;
};

}  // namespace Orvane::Core
