#pragma once

#include "Keel/IO/IByteDataOutput.h"

namespace Orvane::Core {

// A byte sink that moves data in transfers of a bounded size.
class IByteDataOutputEx : public virtual IByteDataOutput {
 public:
  ~IByteDataOutputEx() override = default;
  // Writes up to size bytes; *done receives the bytes taken. False on a failed transfer.
  virtual bool WriteRaw(const uint8_t* buffer, uint64_t size, uint64_t* done) = 0;
  virtual uint64_t GetMaxWriteSizeAtTime() = 0;
};

}  // namespace Orvane::Core
