/*
 * Writes bytes to a descriptor in chunks. Write hands the request to the protocol, which calls
 * back into WriteRaw, where the loop over write(2) runs and the count is kept. A pipe opened by
 * name closes its descriptor when destroyed, while one made over a handle leaves it open.
 */
#include "Keel/IO/OrvaneIO/DataOutputPipe.h"

#include <glog/logging.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Keel/IO/OrvaneIO/PipeDescriptor.h"
#include "Keel/IO/OrvaneIO/PipeHandle.h"
#include "Keel/IO/OrvaneIO/Protocols/ByteDataOutputDefaultProtocol.h"

namespace Orvane::Core {
namespace {

boost::intrusive_ptr<IByteDataOutputEx> Bind(DataOutputPipe* pipe,
                                             std::unique_ptr<IByteDataOutputProtocol> protocol) {
  boost::intrusive_ptr<IByteDataOutputEx> result(pipe);
  // Binding comes first, because the move below empties the local pointer.
  if (protocol) protocol->SetByteDataOutput(pipe);
  pipe->SetProtocol(std::move(protocol));
  return result;
}

}  // namespace

boost::intrusive_ptr<IByteDataOutputEx> DataOutputPipe::Create(const std::string& name, bool flag) {
  return Create(name, std::make_unique<ByteDataOutputDefaultProtocol>(), flag);
}

boost::intrusive_ptr<IByteDataOutputEx> DataOutputPipe::Create(
    const std::string& name, std::unique_ptr<IByteDataOutputProtocol> protocol, bool) {
  return Bind(new DataOutputPipe(name), std::move(protocol));
}

boost::intrusive_ptr<IByteDataOutputEx> DataOutputPipe::Create(
    void* handle, std::unique_ptr<IByteDataOutputProtocol> protocol) {
  // With -1 a write fails with EBADF, so WriteRaw reports 0 bytes.
  const int descriptor = handle == nullptr ? -1 : static_cast<PipeHandle*>(handle)->descriptor;
  return Bind(new DataOutputPipe(descriptor, false), std::move(protocol));
}

DataOutputPipe::DataOutputPipe(int descriptor, bool owned)
    : descriptor_(descriptor), owned_(owned) {}

// Open throws before the object exists, so a failed open leaves nothing to close.
DataOutputPipe::DataOutputPipe(const std::string& name)
    : DataOutputPipe(PipeDescriptor::Open(name, PipeDescriptor::Side::Output), true) {}

DataOutputPipe::~DataOutputPipe() {
  if (owned_) PipeDescriptor::Close(descriptor_, PipeDescriptor::Side::Output);
}

uint64_t DataOutputPipe::Write(const uint8_t* buffer, uint64_t size) {
  if (!protocol_) {
    LOG(ERROR) << "Protocol not defined.";
    return 0;
  }
  return protocol_->Write(buffer, size);
}

bool DataOutputPipe::WriteRaw(const uint8_t* buffer, uint64_t size, uint64_t* done) {
  uint64_t total = 0;
  while (total < size) {
    // For 1500 bytes the first write offers 1024; if the pipe takes 1000 of them, the next offers
    // the 500 left, starting at offset 1000.
    const uint64_t chunk = std::min(size - total, chunkSize_);
    LOG(INFO) << "Trying to write " << chunk << " bytes to the output pipe";
    const ssize_t put = ::write(descriptor_, buffer + total, chunk);
    if (put < 0) {
      const int error = errno;
      LOG(ERROR) << "Write failed, errno == " << error << ", descrption:" << std::strerror(error);
      // An interrupted write has moved nothing, so total stays and the same chunk is offered
      // again.
      if (error == EINTR) {
        LOG(INFO) << "The write syscall has been interrupted. Trying to write again...";
        continue;
      }
      break;
    }
    LOG(INFO) << put << " bytes have been written";
    // A write that takes nothing would be repeated for ever.
    if (put == 0) break;
    total += static_cast<uint64_t>(put);
  }
  // Set after a failure too, so the caller learns how much has already gone.
  if (done != nullptr) *done = total;
  return total == size;
}

uint64_t DataOutputPipe::GetMaxWriteSizeAtTime() { return chunkSize_; }

void DataOutputPipe::SetProtocol(std::unique_ptr<IByteDataOutputProtocol> protocol) {
  protocol_ = std::move(protocol);
}

}  // namespace Orvane::Core
