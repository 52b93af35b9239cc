#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>

#include "Keel/IO/IByteDataOutput.h"
#include "Keel/IO/OrvaneIO/PipeHandle.h"
#include "platform/base/RefCountable.h"

namespace Orvane::Core {

// The process's standard output as a byte stream, written through a Raw-protocol pipe. The
// standard descriptor is never closed.
class DataStdOutput : public virtual IByteDataOutput {
 public:
  // Null when the process has no standard output (descriptor 1 is not open); otherwise maxSize
  // gets the pipe's transfer size (1024).
  static boost::intrusive_ptr<IByteDataOutput> Create(unsigned long& maxSize);

  // The PipeHandle of descriptor 1, or null when it is not open.
  void* GetPipeHandle();
  // Replaces the pipe; the old one is released.
  void SetOutputPipe(boost::intrusive_ptr<IByteDataOutput> output);

  // Forwards to the pipe; without one, logs "Implementation IByteDataOutputEx not defined" and
  // returns 0.
  uint64_t Write(const uint8_t* buffer, uint64_t size) override;

  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  DataStdOutput();
  ~DataStdOutput() override = default;

  RefCountImpl counter_;
  boost::intrusive_ptr<IByteDataOutput> output_;
  PipeHandle handle_;
};

}  // namespace Orvane::Core
