#pragma once

#include <cstdint>

namespace Orvane::Core {

// Told by a notifying input (INotifyingByteDataInput) that a message has arrived. Not owned: the
// input never deletes it (hence no public destructor), and its owner keeps it alive while it is
// set.
class IDataAvailableHandler {
 public:
  // size: the whole message's length, at least 1 (the end of the stream is never announced).
  // Called on the input's reader thread, with the input's lock held, once the message can be read:
  // it must not call back into the input (Read, IsDataAvaliable, SetDataAvailableHandler would
  // deadlock), must not release the input's last reference, and should only hand the news to
  // another thread, which then calls Read. A throw ends the input's stream (logged); the message
  // it was told of can still be read.
  virtual void OnDataAvailable(uint64_t size) = 0;

 protected:
  ~IDataAvailableHandler() = default;
};

}  // namespace Orvane::Core
