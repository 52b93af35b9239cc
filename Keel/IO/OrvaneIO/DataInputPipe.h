#pragma once

#include <sys/types.h>

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "Keel/IO/IByteDataInputEx.h"
#include "Keel/IO/IByteDataInputProtocol.h"
#include "platform/base/RefCountable.h"

namespace Orvane::Core {

// Reads a named pipe (or any file) with read(2), in transfers of at most 1024 bytes, each logged;
// how many transfers make up one Read is up to the protocol the pipe owns. One thread at a time,
// except Cancel. Reads block until data, the end, or Cancel.
class DataInputPipe : public virtual IByteDataInputEx {
 public:
  static constexpr uint64_t kChunkSize = 1024;

  // Opens name for reading (a FIFO waits for its writer), with the Default protocol. Throws
  // IOException (TagDescription "Failed to open input pipe", TagSystemErrorCode, TagDetails;
  // function "DataInputPipe") after logging the failure. The flag has no effect.
  static boost::intrusive_ptr<IByteDataInputEx> Create(const std::string& name, bool);
  // The same with the caller's protocol, which this binds and owns.
  static boost::intrusive_ptr<IByteDataInputEx> Create(
      const std::string& name, std::unique_ptr<IByteDataInputProtocol> protocol, bool);
  // Over the descriptor of a PipeHandle (see PipeHandle.h; null gives a pipe that reads
  // nothing); opens and logs nothing, and never closes the descriptor.
  static boost::intrusive_ptr<IByteDataInputEx> Create(
      void* handle, std::unique_ptr<IByteDataInputProtocol> protocol);

  // The protocol's Read; without a protocol, logs "Protocol not defined." and returns 0.
  uint64_t Read(uint8_t* buffer, uint64_t size) override;
  // Reads until size bytes have come, the end, a failure or Cancel; interrupted reads are repeated.
  // *done (when not null) gets the bytes read; true when they are all of size.
  bool ReadRaw(uint8_t* buffer, uint64_t size, uint64_t* done) override;
  uint64_t GetMaxReadSizeAtTime() override;
  // Ends a transfer that waits for data, and every later one at once: it stops with what it had
  // (false from ReadRaw, the protocol's count from Read), logging "The read has been cancelled".
  // The pipe stays cancelled. May be called from any thread, also while another one reads.
  void Cancel() override;
  // Takes and owns the protocol, dropping the old one; the caller binds it first.
  void SetProtocol(std::unique_ptr<IByteDataInputProtocol> protocol);

  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  DataInputPipe(int descriptor, bool owned);
  explicit DataInputPipe(const std::string& name);
  ~DataInputPipe() override;

  // read(2), after waiting until the descriptor has data or its end, or Cancel was called: then
  // -1 with errno ECANCELED.
  ssize_t WaitAndRead(uint8_t* buffer, uint64_t size);

  RefCountImpl counter_;
  std::unique_ptr<IByteDataInputProtocol> protocol_;
  int descriptor_ = -1;
  bool owned_ = false;
  uint64_t chunkSize_ = kChunkSize;
  // An eventfd, raised by Cancel and never lowered; -1 when it could not be made (Cancel then
  // does nothing).
  const int cancelEvent_;
};

}  // namespace Orvane::Core
