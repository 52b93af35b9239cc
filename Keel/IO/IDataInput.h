#pragma once

#include <cstdint>

#include "Keel/IO/IByteDataInput.h"
#include "Keel/IO/ILockable.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::Core {

// A random-access input. No operation takes the stream's lock: callers that share a stream between
// threads bracket position-dependent sequences with Lock and Unlock.
class IDataInput : public virtual IByteDataInput,
                   public virtual IRefCountable,
                   public virtual ILockable {
 public:
  ~IDataInput() override = default;
  virtual const ioPath& GetFilename() const = 0;
  virtual uint64_t GetSize() const = 0;
  virtual uint64_t GetPosition() const = 0;
  virtual void SetPosition(uint64_t position) = 0;
};

}  // namespace Orvane::Core
