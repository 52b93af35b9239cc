#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>

#include "Keel/IO/IByteDataInput.h"
#include "Keel/IO/OrvaneIO/PipeHandle.h"
#include "platform/base/RefCountable.h"

namespace Orvane::Core {

// The process's standard input as a byte stream, read through a Raw-protocol pipe. The standard
// descriptor is never closed. Cancel does nothing: a Read waits until data or the end.
class DataStdInput : public virtual IByteDataInput {
 public:
  // Null when the process has no standard input (descriptor 0 is not open); otherwise maxSize
  // gets the pipe's transfer size (1024).
  static boost::intrusive_ptr<IByteDataInput> Create(unsigned long& maxSize);

  // The PipeHandle of descriptor 0, or null when it is not open.
  void* GetPipeHandle();
  // Replaces the pipe; the old one is released.
  void SetInputPipe(boost::intrusive_ptr<IByteDataInput> input);

  // Forwards to the pipe; without one, logs "Implementation IByteDataInputEx not defined" and
  // returns 0.
  uint64_t Read(uint8_t* buffer, uint64_t size) override;

  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  DataStdInput();
  ~DataStdInput() override = default;

  RefCountImpl counter_;
  boost::intrusive_ptr<IByteDataInput> input_;
  PipeHandle handle_;
};

}  // namespace Orvane::Core
