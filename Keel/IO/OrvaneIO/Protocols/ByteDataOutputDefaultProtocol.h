#pragma once

#include <cstdint>

#include "Keel/IO/IByteDataOutputProtocol.h"

namespace Orvane::Core {

// Writes by repeating transfers until the request is sent or a transfer fails. Returns the bytes
// of the transfers that succeeded: a failed transfer counts nothing, even what it moved. Unbound,
// logs "Implementation IByteDataOutputEx not defined" and returns 0.
class ByteDataOutputDefaultProtocol : public virtual IByteDataOutputProtocol {
 public:
  uint64_t Write(const uint8_t* buffer, uint64_t size) override;
  // The pipe is not owned; it owns this protocol.
  void SetByteDataOutput(IByteDataOutputEx* pipe) override;

 private:
  IByteDataOutputEx* pipe_ = nullptr;
};

}  // namespace Orvane::Core
