/*
 * Wraps standard output in a stream: the constructor fills the handle, Create lays a pipe over it,
 * and Write forwards to that pipe.
 */
#include "Keel/IO/OrvaneIO/DataStdOutput.h"

#include <glog/logging.h>
#include <unistd.h>

#include "Keel/IO/OrvaneIO/DataOutputPipe.h"
#include "Keel/IO/OrvaneIO/Protocols/ByteDataOutputRawProtocol.h"
#include "Keel/IO/OrvaneIO/StandardDescriptor.h"

namespace Orvane::Core {

boost::intrusive_ptr<IByteDataOutput> DataStdOutput::Create(unsigned long& maxSize) {
  boost::intrusive_ptr<DataStdOutput> stream(new DataStdOutput());
  // Checked before making the pipe, because DataOutputPipe accepts a null handle and would give a
  // pipe over descriptor -1.
  if (stream->GetPipeHandle() == nullptr) return nullptr;
  auto pipe = DataOutputPipe::Create(stream->GetPipeHandle(),
                                     std::make_unique<ByteDataOutputRawProtocol>());
  maxSize = pipe->GetMaxWriteSizeAtTime();
  // The pipe has its own copy of the descriptor, so it does not point back to the stream.
  stream->SetOutputPipe(pipe);
  return stream;
}

DataStdOutput::DataStdOutput() : handle_{OpenStandardDescriptor(STDOUT_FILENO)} {}

void* DataStdOutput::GetPipeHandle() { return handle_.descriptor == -1 ? nullptr : &handle_; }

void DataStdOutput::SetOutputPipe(boost::intrusive_ptr<IByteDataOutput> output) {
  output_ = std::move(output);
}

uint64_t DataStdOutput::Write(const uint8_t* buffer, uint64_t size) {
  if (!output_) {
    LOG(ERROR) << "Implementation IByteDataOutputEx not defined";
    return 0;
  }
  return output_->Write(buffer, size);
}

}  // namespace Orvane::Core
