/*
 * Wraps standard input in a stream: Create lays a pipe over the handle kept in the stream object,
 * and Read forwards to that pipe.
 */
#include "Keel/IO/OrvaneIO/DataStdInput.h"

#include <glog/logging.h>
#include <unistd.h>

#include "Keel/IO/OrvaneIO/DataInputPipe.h"
#include "Keel/IO/OrvaneIO/Protocols/ByteDataInputRawProtocol.h"
#include "Keel/IO/OrvaneIO/StandardDescriptor.h"

namespace Orvane::Core {

boost::intrusive_ptr<IByteDataInput> DataStdInput::Create(unsigned long& maxSize) {
  boost::intrusive_ptr<DataStdInput> stream(new DataStdInput());
  // The new stream is released here, and maxSize is left as it was.
  if (stream->GetPipeHandle() == nullptr) return nullptr;
  auto pipe =
      DataInputPipe::Create(stream->GetPipeHandle(), std::make_unique<ByteDataInputRawProtocol>());
  maxSize = pipe->GetMaxReadSizeAtTime();
  stream->SetInputPipe(pipe);
  return stream;
}

DataStdInput::DataStdInput() : handle_{OpenStandardDescriptor(STDIN_FILENO)} {}

// Points into this object, so it is valid only while the stream lives; -1 becomes null for Create
// to test.
void* DataStdInput::GetPipeHandle() { return handle_.descriptor == -1 ? nullptr : &handle_; }

void DataStdInput::SetInputPipe(boost::intrusive_ptr<IByteDataInput> input) {
  input_ = std::move(input);
}

uint64_t DataStdInput::Read(uint8_t* buffer, uint64_t size) {
  if (!input_) {
    LOG(ERROR) << "Implementation IByteDataInputEx not defined";
    return 0;
  }
  return input_->Read(buffer, size);
}

}  // namespace Orvane::Core
