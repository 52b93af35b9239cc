#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "Keel/IO/IByteDataInputOutput.h"
#include "Keel/IO/IByteDataInputProtocol.h"
#include "Keel/IO/IByteDataOutputProtocol.h"
#include "Keel/IO/OrvaneIO/PipeHandle.h"
#include "platform/base/RefCountable.h"

namespace Orvane::Core {

// A duplex byte stream over a local stream socket: the name is the path of a listening AF_UNIX
// socket. One descriptor serves a reader and a writer pipe made over the stream's handle, and the
// stream closes it once, after both are gone. Reads and writes block as the pipes' do.
class DataInputOutputPipe : public virtual IByteDataInputOutput {
 public:
  static constexpr const char* kConnectFailed = "Failed to connect duplex pipe";

  // Connects to name, with Raw protocols on both sides; maxSize gets the larger transfer size of
  // the two (1024). Throws IOException (TagDescription kConnectFailed, TagSystemErrorCode,
  // TagDetails; function "DataInputOutputPipe") after logging, when the connection fails or the
  // peer runs as another user (EPERM). The flag has no effect.
  static boost::intrusive_ptr<IByteDataInputOutput> Create(const std::string& name, bool,
                                                           unsigned long& maxSize);
  // The same with the caller's protocols.
  static boost::intrusive_ptr<IByteDataInputOutput> Create(
      const std::string& name, std::unique_ptr<IByteDataInputProtocol> inputProtocol,
      std::unique_ptr<IByteDataOutputProtocol> outputProtocol, bool, unsigned long& maxSize);

  // A PipeHandle of the connected socket, owned by this stream.
  void* GetPipeHandle();
  // Replace a side; the old one is released.
  void SetInputPipe(boost::intrusive_ptr<IByteDataInput> input);
  void SetOutputPipe(boost::intrusive_ptr<IByteDataOutput> output);

  // Forward to the sides; a missing side logs "Implementation IByteDataInputEx not defined"
  // ("... IByteDataOutputEx ...") and gives 0.
  uint64_t Read(uint8_t* buffer, uint64_t size) override;
  uint64_t Write(const uint8_t* buffer, uint64_t size) override;
  // Cancels the input's reads (see DataInputPipe::Cancel); called as the output's Cancel too, it
  // does the same, and writes are not cancelled.
  void Cancel() override;

  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  explicit DataInputOutputPipe(const std::string& name);
  ~DataInputOutputPipe() override;

  RefCountImpl counter_;
  boost::intrusive_ptr<IByteDataInput> input_;
  boost::intrusive_ptr<IByteDataOutput> output_;
  PipeHandle handle_;
};

}  // namespace Orvane::Core
