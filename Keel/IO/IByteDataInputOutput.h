#pragma once

#include "Keel/IO/IByteDataInput.h"
#include "Keel/IO/IByteDataOutput.h"

namespace Orvane::Core {

// A duplex byte stream.
class IByteDataInputOutput : public virtual IRefCountable,
                             public virtual IByteDataInput,
                             public virtual IByteDataOutput {
 public:
  ~IByteDataInputOutput() override = default;
};

}  // namespace Orvane::Core
