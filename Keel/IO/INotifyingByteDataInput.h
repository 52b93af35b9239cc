#pragma once

#include <cstdint>

#include "Keel/IO/IByteDataInput.h"
#include "Keel/IO/IDataAvailableHandler.h"

namespace Orvane::Core {

// A message input with two modes (CommunicationChannel is the one class). With a reader thread,
// the input receives whole messages itself, tells a handler of each, and Read hands out the
// current message; SetDataAvailableHandler, IsDataAvaliable and Read are then safe for concurrent
// use. Without one, Read passes bytes through and the caller reads each length with ReadHeader,
// one thread at a time.
class INotifyingByteDataInput : public virtual IByteDataInput, public virtual IRefCountable {
 public:
  ~INotifyingByteDataInput() override = default;
  // Sets the handler told of each later message (not owned; null removes it). A message that came
  // while no handler was set is not announced again. Once this returns, the former handler is
  // neither running nor called again. Must not be called from inside a handler.
  virtual void SetDataAvailableHandler(IDataAvailableHandler* handler) = 0;
  // True while a received message has not been read whole; always false without a reader thread.
  virtual bool IsDataAvaliable() const = 0;
  // Without a reader thread only (with one, it would take bytes from under that thread): reads
  // the next length header and returns the length; 0 for the end-of-stream header and when the
  // input ends before a whole header. What the input throws passes through.
  virtual uint64_t ReadHeader() = 0;
};

}  // namespace Orvane::Core
