#pragma once

#include <cstdint>

#include "platform/base/RefCountable.h"

namespace Orvane::Core {

// A reference-counted sink of bytes.
class IByteDataOutput : public virtual IRefCountable {
 public:
  ~IByteDataOutput() override = default;
  // Takes up to size bytes of buffer; returns the bytes taken.
  virtual uint64_t Write(const uint8_t* buffer, uint64_t size) = 0;
  // Asks a blocked or later Write to give up; streams that cannot block ignore it.
  virtual void Cancel() {}
};

}  // namespace Orvane::Core
