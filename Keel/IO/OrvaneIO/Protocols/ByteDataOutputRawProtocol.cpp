/*
 * Hands the whole buffer to the bound pipe in a single transfer.
 */
#include "Keel/IO/OrvaneIO/Protocols/ByteDataOutputRawProtocol.h"

#include <glog/logging.h>

namespace Orvane::Core {

uint64_t ByteDataOutputRawProtocol::Write(const uint8_t* buffer, uint64_t size) {
  if (pipe_ == nullptr) {
    LOG(ERROR) << "Implementation IByteDataOutputEx not defined";
    return 0;
  }
  uint64_t done = 0;
  // The result is ignored, so a short count is the caller's only sign of a failure.
  pipe_->WriteRaw(buffer, size, &done);
  return done;
}

void ByteDataOutputRawProtocol::SetByteDataOutput(IByteDataOutputEx* pipe) { pipe_ = pipe; }

}  // namespace Orvane::Core
