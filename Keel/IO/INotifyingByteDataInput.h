#pragma once

#include <cstdint>

#include "Keel/IO/IByteDataInput.h"
#include "Keel/IO/IDataAvailableHandler.h"

namespace Orvane::Core {

// A message input that tells a handler when a message has arrived.
class INotifyingByteDataInput : public virtual IByteDataInput, public virtual IRefCountable {
 public:
  ~INotifyingByteDataInput() override = default;
  virtual void SetDataAvailableHandler(IDataAvailableHandler* handler) = 0;
  virtual bool IsDataAvaliable() const = 0;
  // Reads the length header of the next message.
  virtual uint64_t ReadHeader() = 0;
};

}  // namespace Orvane::Core
