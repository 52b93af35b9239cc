#pragma once

#include "Keel/IO/IByteDataOutput.h"
#include "Keel/IO/INotifyingByteDataInput.h"

namespace Orvane::Core {

// A framed duplex channel: Write sends one message, the input side receives them (see
// INotifyingByteDataInput for its two modes). Cancel, called through either side, cancels the
// reads. Write is one thread at a time: concurrent writers serialise their calls, so that messages
// do not interleave.
class IDataChannel : public virtual INotifyingByteDataInput,
                     public virtual IByteDataOutput,
                     public virtual IRefCountable {
 public:
  ~IDataChannel() override = default;
};

}  // namespace Orvane::Core
