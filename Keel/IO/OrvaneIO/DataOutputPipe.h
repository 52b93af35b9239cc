#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "Keel/IO/IByteDataOutputEx.h"
#include "Keel/IO/IByteDataOutputProtocol.h"
#include "platform/base/RefCountable.h"

namespace Orvane::Core {

// Writes a named pipe (or any file) with write(2), in transfers of at most 1024 bytes, each
// logged; how many transfers make up one Write is up to the protocol the pipe owns. One thread at
// a time. Writes block while the pipe is full; Cancel does not unblock them. Opening sets SIGPIPE
// to be ignored process-wide, so that a write without a reader fails instead of ending the process.
class DataOutputPipe : public virtual IByteDataOutputEx {
 public:
  static constexpr uint64_t kChunkSize = 1024;

  // Opens name for writing (a FIFO waits for its reader), with the Default protocol. Throws
  // IOException (TagDescription "Failed to open output pipe", TagSystemErrorCode, TagDetails;
  // function "DataOutputPipe") after logging the failure. The flag has no effect.
  static boost::intrusive_ptr<IByteDataOutputEx> Create(const std::string& name, bool);
  // The same with the caller's protocol, which this binds and owns.
  static boost::intrusive_ptr<IByteDataOutputEx> Create(
      const std::string& name, std::unique_ptr<IByteDataOutputProtocol> protocol, bool);
  // Over the descriptor of a PipeHandle (see PipeHandle.h; null gives a pipe that writes
  // nothing); opens and logs nothing, and never closes the descriptor.
  static boost::intrusive_ptr<IByteDataOutputEx> Create(
      void* handle, std::unique_ptr<IByteDataOutputProtocol> protocol);

  // The protocol's Write; without a protocol, logs "Protocol not defined." and returns 0.
  uint64_t Write(const uint8_t* buffer, uint64_t size) override;
  // Writes until size bytes have gone or a failure; interrupted writes are repeated. *done (when
  // not null) gets the bytes written; true when they are all of size.
  bool WriteRaw(const uint8_t* buffer, uint64_t size, uint64_t* done) override;
  uint64_t GetMaxWriteSizeAtTime() override;
  // Takes and owns the protocol, dropping the old one; the caller binds it first.
  void SetProtocol(std::unique_ptr<IByteDataOutputProtocol> protocol);

  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  DataOutputPipe(int descriptor, bool owned);
  explicit DataOutputPipe(const std::string& name);
  ~DataOutputPipe() override;

  RefCountImpl counter_;
  std::unique_ptr<IByteDataOutputProtocol> protocol_;
  int descriptor_ = -1;
  bool owned_ = false;
  uint64_t chunkSize_ = kChunkSize;
};

}  // namespace Orvane::Core
