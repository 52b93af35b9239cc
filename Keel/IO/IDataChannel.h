#pragma once

#include "Keel/IO/IByteDataOutput.h"
#include "Keel/IO/INotifyingByteDataInput.h"

namespace Orvane::Core {

// A framed duplex channel: notifying message input and byte output.
class IDataChannel : public virtual INotifyingByteDataInput,
                     public virtual IByteDataOutput,
                     public virtual IRefCountable {
 public:
  ~IDataChannel() override = default;
};

}  // namespace Orvane::Core
