#pragma once

#include <cstdint>

#include "Keel/IO/IByteDataOutputProtocol.h"

namespace Orvane::Core {

// Writes with one transfer and returns what it moved, whether or not it failed. Unbound, logs
// "Implementation IByteDataOutputEx not defined" and returns 0.
class ByteDataOutputRawProtocol : public virtual IByteDataOutputProtocol {
 public:
  uint64_t Write(const uint8_t* buffer, uint64_t size) override;
  // The pipe is not owned; it owns this protocol.
  void SetByteDataOutput(IByteDataOutputEx* pipe) override;

 private:
  IByteDataOutputEx* pipe_ = nullptr;
};

}  // namespace Orvane::Core
