#pragma once

#include <cstdint>

#include "Keel/IO/IByteDataOutput.h"
#include "Keel/IO/ILockable.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::Core {

// A random-access output: bytes with a size and a write position. Write (see IByteDataOutput)
// starts at the position and moves it on by the count taken. No operation takes the stream's lock
// and none is safe for concurrent use: callers that share a stream between threads bracket each
// sequence that must not interleave (SetPosition, then Write) with Lock and Unlock, normally
// through AutoLock.
class IDataOutput : public virtual IByteDataOutput,
                    public virtual IRefCountable,
                    public virtual ILockable {
 public:
  ~IDataOutput() override = default;
  // The path given to Create, empty for a stream into memory; valid while the stream lives.
  virtual const ioPath& GetFilename() const = 0;
  // The size as the class keeps it: DataOutputFile keeps its size at open (0) whatever is written
  // since.
  virtual uint64_t GetSize() const = 0;
  // Sets the length where the class can (DataOutputString); DataOutputFile and DataOutputFF
  // leave it as it is.
  virtual void SetSize(uint64_t size) = 0;
  // Where the next Write starts.
  virtual uint64_t GetPosition() const = 0;
  // Moves the next Write to position. A failure, or a position the class refuses, throws
  // IOException and leaves the position unchanged; the class says which positions it takes.
  virtual void SetPosition(uint64_t position) = 0;
};

}  // namespace Orvane::Core
