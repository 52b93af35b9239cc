#pragma once

#include "Keel/IO/IByteDataInput.h"
#include "Keel/IO/IByteDataOutput.h"

namespace Orvane::Core {

// A duplex byte stream. Cancel, called through either interface, cancels the reads; writes are
// never cancelled. A reader and a writer may work at once on two threads, each one at a time.
class IByteDataInputOutput : public virtual IRefCountable,
                             public virtual IByteDataInput,
                             public virtual IByteDataOutput {
 public:
  ~IByteDataInputOutput() override = default;
};

}  // namespace Orvane::Core
