#pragma once

#include <cstdint>

#include "Keel/IO/IByteDataInputProtocol.h"

namespace Orvane::Core {

// Reads by repeating transfers until the request is filled or a transfer fails. Returns the bytes
// of the transfers that succeeded: a failed transfer counts nothing, even what it moved. Unbound,
// logs "Implementation IByteDataInputEx not defined" and returns 0.
class ByteDataInputDefaultProtocol : public virtual IByteDataInputProtocol {
 public:
  uint64_t Read(uint8_t* buffer, uint64_t size) override;
  // The pipe is not owned; it owns this protocol.
  void SetByteDataInput(IByteDataInputEx* pipe) override;

 private:
  IByteDataInputEx* pipe_ = nullptr;
};

}  // namespace Orvane::Core
