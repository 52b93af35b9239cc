#pragma once

#include "Keel/IO/IByteDataOutput.h"

namespace Orvane::Core {

// A byte sink that moves data in transfers of a bounded size, under a protocol that decides how
// many transfers make one Write (see IByteDataOutputProtocol).
class IByteDataOutputEx : public virtual IByteDataOutput {
 public:
  ~IByteDataOutputEx() override = default;
  // Writes from buffer until size bytes have gone or the transfer stops (a failure, a reader that
  // has gone); *done, when done is not null, gets the count written either way. True when all
  // size bytes went; a size of 0 is true at once. Never throws.
  virtual bool WriteRaw(const uint8_t* buffer, uint64_t size, uint64_t* done) = 0;
  // The most bytes one system call of WriteRaw hands over.
  virtual uint64_t GetMaxWriteSizeAtTime() = 0;
};

}  // namespace Orvane::Core
