#pragma once

#include <cstdint>

#include "Keel/IO/IByteDataOutput.h"
#include "Keel/IO/ILockable.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::Core {

// A random-access output. No operation takes the stream's lock: callers that share a stream between
// threads bracket position-dependent sequences with Lock and Unlock.
class IDataOutput : public virtual IByteDataOutput,
                    public virtual IRefCountable,
                    public virtual ILockable {
 public:
  ~IDataOutput() override = default;
  virtual const ioPath& GetFilename() const = 0;
  virtual uint64_t GetSize() const = 0;
  virtual void SetSize(uint64_t size) = 0;
  virtual uint64_t GetPosition() const = 0;
  virtual void SetPosition(uint64_t position) = 0;
};

}  // namespace Orvane::Core
