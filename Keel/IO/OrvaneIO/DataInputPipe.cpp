/*
 * Reads a descriptor in chunks and lets another thread break off the wait. Read hands the request
 * to the protocol, which calls back into ReadRaw; that loops over WaitAndRead, which polls the
 * descriptor and the cancel event together before it reads. Cancel only raises the event, and
 * nothing reads it back, so it ends the present wait and later ones alike.
 */
#include "Keel/IO/OrvaneIO/DataInputPipe.h"

#include <glog/logging.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Keel/IO/OrvaneIO/PipeDescriptor.h"
#include "Keel/IO/OrvaneIO/PipeHandle.h"
#include "Keel/IO/OrvaneIO/Protocols/ByteDataInputDefaultProtocol.h"

namespace Orvane::Core {
namespace {

boost::intrusive_ptr<IByteDataInputEx> Bind(DataInputPipe* pipe,
                                            std::unique_ptr<IByteDataInputProtocol> protocol) {
  // Counted before the protocol sees the pipe. The protocol gets a plain pointer, because the pipe
  // owns it and a counted one would keep both alive for ever.
  boost::intrusive_ptr<IByteDataInputEx> result(pipe);
  if (protocol) protocol->SetByteDataInput(pipe);
  pipe->SetProtocol(std::move(protocol));
  return result;
}

// The event that Cancel raises for good; -1 when none can be made, and reads then cannot be
// cancelled.
int MakeCancelEvent() {
  const int event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (event == -1) {
    LOG(WARNING) << "Reads of the input pipe cannot be cancelled: " << std::strerror(errno);
  }
  return event;
}

}  // namespace

boost::intrusive_ptr<IByteDataInputEx> DataInputPipe::Create(const std::string& name, bool flag) {
  return Create(name, std::make_unique<ByteDataInputDefaultProtocol>(), flag);
}

boost::intrusive_ptr<IByteDataInputEx> DataInputPipe::Create(
    const std::string& name, std::unique_ptr<IByteDataInputProtocol> protocol, bool) {
  return Bind(new DataInputPipe(name), std::move(protocol));
}

boost::intrusive_ptr<IByteDataInputEx> DataInputPipe::Create(
    void* handle, std::unique_ptr<IByteDataInputProtocol> protocol) {
  // With -1 the poll is skipped and the read fails with EBADF, so nothing is transferred.
  const int descriptor = handle == nullptr ? -1 : static_cast<PipeHandle*>(handle)->descriptor;
  return Bind(new DataInputPipe(descriptor, false), std::move(protocol));
}

DataInputPipe::DataInputPipe(int descriptor, bool owned)
    : descriptor_(descriptor), owned_(owned), cancelEvent_(MakeCancelEvent()) {}

// Open runs before the other constructor, so when it throws no event has been made that would need
// closing.
DataInputPipe::DataInputPipe(const std::string& name)
    : DataInputPipe(PipeDescriptor::Open(name, PipeDescriptor::Side::Input), true) {}

DataInputPipe::~DataInputPipe() {
  if (owned_) PipeDescriptor::Close(descriptor_, PipeDescriptor::Side::Input);
  if (cancelEvent_ != -1) ::close(cancelEvent_);
}

uint64_t DataInputPipe::Read(uint8_t* buffer, uint64_t size) {
  if (!protocol_) {
    LOG(ERROR) << "Protocol not defined.";
    return 0;
  }
  return protocol_->Read(buffer, size);
}

bool DataInputPipe::ReadRaw(uint8_t* buffer, uint64_t size, uint64_t* done) {
  uint64_t total = 0;
  while (total < size) {
    // Reading 2500 bytes asks for 1024, 1024 and 452 when each chunk is filled; a short read only
    // moves total, and the next chunk is worked out from what is left.
    const uint64_t chunk = std::min(size - total, chunkSize_);
    LOG(INFO) << "Trying to read " << chunk << " bytes from the input pipe";
    const ssize_t got = WaitAndRead(buffer + total, chunk);
    if (got < 0) {
      const int error = errno;
      if (error == ECANCELED) {
        LOG(INFO) << "The read has been cancelled";
        break;
      }
      LOG(ERROR) << "Read failed, errno == " << error << ", descrption:" << std::strerror(error);
      if (error == EINTR) {
        LOG(INFO) << "The read syscall has been interrupted. Trying to read again...";
        continue;
      }
      LOG(ERROR) << "The read syscall failed, reason: " << std::strerror(error);
      break;
    }
    if (got == 0) {
      LOG(WARNING) << "The read syscall returned EOF. The other process probably has crashed.";
      break;
    }
    LOG(INFO) << got << " bytes have been read";
    total += static_cast<uint64_t>(got);
  }
  // Bytes that came before an end, failure or cancel still count; a size of 0 skips the loop and
  // gives true.
  if (done != nullptr) *done = total;
  return total == size;
}

uint64_t DataInputPipe::GetMaxReadSizeAtTime() { return chunkSize_; }

void DataInputPipe::Cancel() {
  if (cancelEvent_ == -1) return;
  const uint64_t raise = 1;
  // An eventfd takes an eight-byte number and adds it to its counter, so repeated calls leave it
  // raised.
  if (::write(cancelEvent_, &raise, sizeof(raise)) != sizeof(raise)) {
    LOG(WARNING) << "Failed to cancel the reads of an input pipe: " << std::strerror(errno);
  }
}

ssize_t DataInputPipe::WaitAndRead(uint8_t* buffer, uint64_t size) {
  // Without an event or a descriptor, the read itself blocks or fails as it would anyway.
  if (cancelEvent_ != -1 && descriptor_ >= 0) {
    // The wait has no time limit. A hang-up or error on the descriptor ends it too, and the read
    // then reports that.
    pollfd waits[] = {{descriptor_, POLLIN, 0}, {cancelEvent_, POLLIN, 0}};
    // A signal that interrupts the wait interrupts the read (EINTR); a wait that fails otherwise
    // leaves it to the read to block or fail.
    if (::poll(waits, 2, -1) == -1 && errno == EINTR) return -1;
    // Looked at before reading, so a cancel wins over data that is already waiting, which stays
    // unread.
    if ((waits[1].revents & POLLIN) != 0) {
      errno = ECANCELED;
      return -1;
    }
  }
  return ::read(descriptor_, buffer, size);
}

void DataInputPipe::SetProtocol(std::unique_ptr<IByteDataInputProtocol> protocol) {
  protocol_ = std::move(protocol);
}

}  // namespace Orvane::Core
