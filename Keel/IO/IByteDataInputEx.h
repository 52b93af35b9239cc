#pragma once

#include "Keel/IO/IByteDataInput.h"

namespace Orvane::Core {

// A byte source that moves data in transfers of a bounded size, under a protocol that decides how
// many transfers make one Read (see IByteDataInputProtocol).
class IByteDataInputEx : public virtual IByteDataInput {
 public:
  ~IByteDataInputEx() override = default;
  // Reads into buffer until size bytes have come or the transfer stops (the end, a failure, a
  // cancel); *done, when done is not null, gets the count read either way. True when all size
  // bytes came; a size of 0 is true at once. Never throws.
  virtual bool ReadRaw(uint8_t* buffer, uint64_t size, uint64_t* done) = 0;
  // The most bytes one system call of ReadRaw asks for.
  virtual uint64_t GetMaxReadSizeAtTime() = 0;
};

}  // namespace Orvane::Core
