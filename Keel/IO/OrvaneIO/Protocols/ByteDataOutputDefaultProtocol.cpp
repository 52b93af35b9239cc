/*
 * Sends a buffer through the bound pipe by repeated transfers, each starting where the last
 * successful one ended.
 */
#include "Keel/IO/OrvaneIO/Protocols/ByteDataOutputDefaultProtocol.h"

#include <glog/logging.h>

#include "Keel/IO/OrvaneIO/Protocols/RepeatTransfers.h"

namespace Orvane::Core {

uint64_t ByteDataOutputDefaultProtocol::Write(const uint8_t* buffer, uint64_t size) {
  if (pipe_ == nullptr) {
    LOG(ERROR) << "Implementation IByteDataOutputEx not defined";
    return 0;
  }
  return RepeatTransfers(size, [&](uint64_t offset, uint64_t remaining, uint64_t* done) {
    // After a successful transfer of 4 of 10 bytes, the next asks for 6 from buffer + 4.
    return pipe_->WriteRaw(buffer + offset, remaining, done);
  });
}

void ByteDataOutputDefaultProtocol::SetByteDataOutput(IByteDataOutputEx* pipe) { pipe_ = pipe; }

}  // namespace Orvane::Core
