#pragma once

#include <cstdint>

#include "platform/base/RefCountable.h"

namespace Orvane::Core {

// A reference-counted sink of bytes. A stream comes from its class's Create holding the first
// reference and is destroyed by the last Release, never deleted directly. One thread at a time.
class IByteDataOutput : public virtual IRefCountable {
 public:
  ~IByteDataOutput() override = default;
  // Takes up to size bytes from buffer, which the caller owns and keeps no longer than the call;
  // returns the count taken. Fewer than size means the rest was not taken (a failed transfer, a
  // full device, an unusable stream): callers compare. Whether a failure also throws is the
  // class's to say (DataOutputFile throws when its flush fails; the pipes never throw). May block
  // on a pipe while it is full.
  virtual uint64_t Write(const uint8_t* buffer, uint64_t size) = 0;
  // Does nothing by default, and no output of this library ends a blocked Write. A duplex stream
  // (DataInputOutputPipe, CommunicationChannel) has one Cancel for both of its sides: called
  // through this interface it cancels its reads.
  virtual void Cancel() {}
};

}  // namespace Orvane::Core
