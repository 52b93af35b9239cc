#pragma once

#include <cstdint>

#include "Keel/IO/IByteDataInput.h"
#include "Keel/IO/ILockable.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::Core {

// A random-access input: bytes with a size and a read position. Read (see IByteDataInput) starts
// at the position and moves it on by the count; at or past the size it gives 0. No operation
// takes the stream's lock and none is safe for concurrent use: callers that share a stream between
// threads bracket each sequence that must not interleave (SetPosition, then Read) with Lock and
// Unlock, normally through AutoLock.
class IDataInput : public virtual IByteDataInput,
                   public virtual IRefCountable,
                   public virtual ILockable {
 public:
  ~IDataInput() override = default;
  // The path given to Create, empty for a stream over memory; valid while the stream lives.
  virtual const ioPath& GetFilename() const = 0;
  // The bytes the stream holds; the class says when it measures them (DataInputFile once, at open).
  virtual uint64_t GetSize() const = 0;
  // Where the next Read starts.
  virtual uint64_t GetPosition() const = 0;
  // Moves the next Read to position. A position beyond the size is either refused with an
  // IOException (TagSeek, the position unchanged) or taken, reads there giving nothing: the class
  // says which.
  virtual void SetPosition(uint64_t position) = 0;
};

}  // namespace Orvane::Core
