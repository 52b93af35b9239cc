/*
 * Fills a read by repeating ReadRaw on the bound pipe.
 */
#include "Keel/IO/OrvaneIO/Protocols/ByteDataInputDefaultProtocol.h"

#include <glog/logging.h>

#include "Keel/IO/OrvaneIO/Protocols/RepeatTransfers.h"

namespace Orvane::Core {

uint64_t ByteDataInputDefaultProtocol::Read(uint8_t* buffer, uint64_t size) {
  if (pipe_ == nullptr) {
    LOG(ERROR) << "Implementation IByteDataInputEx not defined";
    return 0;
  }
  // Each transfer lands offset bytes into the buffer and asks for all that remains, which ReadRaw
  // itself cuts into chunks.
  return RepeatTransfers(size, [&](uint64_t offset, uint64_t remaining, uint64_t* done) {
    return pipe_->ReadRaw(buffer + offset, remaining, done);
  });
}

void ByteDataInputDefaultProtocol::SetByteDataInput(IByteDataInputEx* pipe) { pipe_ = pipe; }

}  // namespace Orvane::Core
