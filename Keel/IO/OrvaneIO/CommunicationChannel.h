#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <memory>

#include "Keel/IO/IByteDataInput.h"
#include "Keel/IO/IByteDataOutput.h"
#include "Keel/IO/IDataChannel.h"
#include "platform/base/RefCountable.h"

namespace Orvane::Core {

// Frames messages over a byte input and output: each frame is the payload length as 8 bytes
// (little-endian), then the payload; length 0 ends the stream.
//
// Threaded mode: a reader thread of the channel receives one frame at a time, tells the handler
// its size (on the reader thread, with the channel's lock held: the handler must not call back
// into the channel), and holds it until callers have Read all of it. A frame above maxFrame, or
// an input that ends or throws inside a frame, ends the stream as a 0-length frame does (logged).
// Once the stream has ended, Read returns 0 instead of waiting.
// Plain mode: Read passes through to the input; the caller reads lengths with ReadHeader.
//
// Write and ReadHeader take no lock: concurrent writers serialise their Write calls. Destruction
// cancels the input and joins the reader thread: over a DataInputPipe it ends at once, over an
// input whose Cancel does nothing (DataStdInput) it waits while that input blocks in a Read. It
// must not happen on the reader thread (inside the handler).
class CommunicationChannel : public virtual IDataChannel {
 public:
  static constexpr uint64_t kDefaultMaxFrame = uint64_t{64} << 20;

  // Never fails; the reader thread is started once the channel is fully built.
  static boost::intrusive_ptr<IDataChannel> Create(boost::intrusive_ptr<IByteDataInput> input,
                                                   boost::intrusive_ptr<IByteDataOutput> output,
                                                   bool threaded,
                                                   uint64_t maxFrame = kDefaultMaxFrame);

  // Threaded: waits for a message (or the end of the stream) and copies up to size bytes of what
  // remains of it; 0 once the stream has ended or the channel is being destroyed. The next frame
  // is received only after the whole message has been read.
  uint64_t Read(uint8_t* buffer, uint64_t size) override;
  // Sends one frame; returns the payload bytes the output took, 0 when it refused the length.
  // A size of 0 sends the end-of-stream frame.
  uint64_t Write(const uint8_t* buffer, uint64_t size) override;
  // Plain mode: the next length from the input; 0 when the input ends before 8 bytes.
  uint64_t ReadHeader() override;
  bool IsDataAvaliable() const override;
  // Null removes the handler. The handler is not owned.
  void SetDataAvailableHandler(IDataAvailableHandler* handler) override;
  // Cancels the input, also when called as the output's Cancel. With an input whose Cancel works
  // (a DataInputPipe), the reader thread ends once the current message has been read, and Read
  // then returns 0; in plain mode the input's reads return what they had. Writes are not
  // cancelled.
  void Cancel() override;

  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  class Impl;

  CommunicationChannel(boost::intrusive_ptr<IByteDataInput> input,
                       boost::intrusive_ptr<IByteDataOutput> output, bool threaded,
                       uint64_t maxFrame);
  ~CommunicationChannel() override;

  RefCountImpl counter_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::Core
