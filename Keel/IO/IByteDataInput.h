#pragma once

#include <cstdint>

#include "platform/base/RefCountable.h"

namespace Orvane::Core {

// A reference-counted source of bytes. A stream comes from its class's Create holding the first
// reference and is destroyed by the last Release, never deleted directly. One thread at a time,
// except where a class says otherwise (Cancel, the threaded CommunicationChannel).
class IByteDataInput : public virtual IRefCountable {
 public:
  ~IByteDataInput() override = default;
  // Copies up to size bytes into buffer, which the caller owns and keeps no longer than the call;
  // returns the count copied. Fewer than size, 0 included, means the end of the data, a failed
  // transfer, a cancelled read or an unusable stream: the count alone does not tell which, and the
  // class says which it can be. None of the library's streams throws for any of these; what a
  // wrapped stream throws passes through. May block, on pipes and threaded channels, until data
  // come or the stream ends.
  virtual uint64_t Read(uint8_t* buffer, uint64_t size) = 0;
  // Asks a Read that is waiting for data, and every later Read, to return what it has. Does nothing
  // unless the class says so: only DataInputPipe and what forwards to it (DataInputOutputPipe,
  // CommunicationChannel) implement it. Safe to call from any thread, also while another thread is
  // in Read.
  virtual void Cancel() {}
};

}  // namespace Orvane::Core
