/*
 * Serves a read with one ReadRaw call on the bound pipe.
 */
#include "Keel/IO/OrvaneIO/Protocols/ByteDataInputRawProtocol.h"

#include <glog/logging.h>

namespace Orvane::Core {

uint64_t ByteDataInputRawProtocol::Read(uint8_t* buffer, uint64_t size) {
  if (pipe_ == nullptr) {
    LOG(ERROR) << "Implementation IByteDataInputEx not defined";
    return 0;
  }
  uint64_t done = 0;
  // The result is dropped because done also counts a partial transfer, which is returned.
  pipe_->ReadRaw(buffer, size, &done);
  return done;
}

void ByteDataInputRawProtocol::SetByteDataInput(IByteDataInputEx* pipe) { pipe_ = pipe; }

}  // namespace Orvane::Core
