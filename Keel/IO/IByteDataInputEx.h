#pragma once

#include "Keel/IO/IByteDataInput.h"

namespace Orvane::Core {

// A byte source that moves data in transfers of a bounded size.
class IByteDataInputEx : public virtual IByteDataInput {
 public:
  ~IByteDataInputEx() override = default;
  // Reads up to size bytes; *done receives the bytes delivered. False on a failed transfer.
  virtual bool ReadRaw(uint8_t* buffer, uint64_t size, uint64_t* done) = 0;
  virtual uint64_t GetMaxReadSizeAtTime() = 0;
};

}  // namespace Orvane::Core
