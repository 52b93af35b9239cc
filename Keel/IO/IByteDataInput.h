#pragma once

#include <cstdint>

#include "platform/base/RefCountable.h"

namespace Orvane::Core {

// A reference-counted source of bytes.
class IByteDataInput : public virtual IRefCountable {
 public:
  ~IByteDataInput() override = default;
  // Fills up to size bytes of buffer; returns the bytes delivered.
  virtual uint64_t Read(uint8_t* buffer, uint64_t size) = 0;
  // Asks a blocked or later Read to give up; streams that cannot block ignore it.
  virtual void Cancel() {}
};

}  // namespace Orvane::Core
