/*
 * Joins both directions of a local stream socket into one stream object. Create runs the
 * constructor first, because that makes the connection, and then lays an input and an output pipe
 * over the connected descriptor. Read and Write pass straight on to those pipes, whose protocols
 * move the bytes. The pipes hold only the descriptor's number, so the stream has to outlive their
 * use and is the one that closes it.
 */
#include "Keel/IO/OrvaneIO/DataInputOutputPipe.h"

#include <glog/logging.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "Keel/IO/IOException.h"
#include "Keel/IO/OrvaneIO/DataInputPipe.h"
#include "Keel/IO/OrvaneIO/DataOutputPipe.h"
#include "Keel/IO/OrvaneIO/Protocols/ByteDataInputRawProtocol.h"
#include "Keel/IO/OrvaneIO/Protocols/ByteDataOutputRawProtocol.h"
#include "Keel/IO/ThrowAt.h"

namespace Orvane::Core {
namespace {

// The error is taken as a number, since logging may overwrite errno before the exception is built.
[[noreturn]] void ThrowConnectFailed(const std::string& name, int error) {
  LOG(ERROR) << "Failed to connect the duplex pipe " << name << '\n';
  ORVANE_THROW_AT(IOException() << TagDescription(DataInputOutputPipe::kConnectFailed)
                                << TagSystemErrorCode(error) << TagDetails(std::strerror(error)),
                  "DataInputOutputPipe");
}

// Connects to the socket at name and checks that its peer runs as this user: bytes from another
// user's process would be taken as our own peer's.
int ConnectToOwnUser(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for its terminator: where sun_path has 108 bytes, as on Linux, 107
  // characters fit and 108 are refused. An empty name is refused with the same error.
  if (name.empty() || name.size() >= sizeof(address.sun_path)) {
    ThrowConnectFailed(name, ENAMETOOLONG);
  }
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor == -1) ThrowConnectFailed(name, errno);
  int error = 0;
  ucred peer{};
  socklen_t peerSize = sizeof(peer);
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0) {
    error = errno;
  } else if (peer.uid != ::geteuid()) {
    error = EPERM;
  }
  // The descriptor is not yet in a stream whose destructor would close it, so it is closed here;
  // error was saved earlier because close may change errno.
  if (error != 0) {
    ::close(descriptor);
    ThrowConnectFailed(name, error);
  }
  LOG(INFO) << "The duplex pipe " << name << " has been connected, id == " << descriptor;
  // A write after the peer has gone fails instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  return descriptor;
}

}  // namespace

boost::intrusive_ptr<IByteDataInputOutput> DataInputOutputPipe::Create(const std::string& name,
                                                                       bool flag,
                                                                       unsigned long& maxSize) {
  return Create(name, std::make_unique<ByteDataInputRawProtocol>(),
                std::make_unique<ByteDataOutputRawProtocol>(), flag, maxSize);
}

boost::intrusive_ptr<IByteDataInputOutput> DataInputOutputPipe::Create(
    const std::string& name, std::unique_ptr<IByteDataInputProtocol> inputProtocol,
    std::unique_ptr<IByteDataOutputProtocol> outputProtocol, bool, unsigned long& maxSize) {
  auto* duplex = new DataInputOutputPipe(name);
  // Counted from here on, so the stream is destroyed and its socket closed if making a pipe
  // throws.
  boost::intrusive_ptr<IByteDataInputOutput> result(duplex);
  auto input = DataInputPipe::Create(duplex->GetPipeHandle(), std::move(inputProtocol));
  auto output = DataOutputPipe::Create(duplex->GetPipeHandle(), std::move(outputProtocol));
  maxSize = std::max(input->GetMaxReadSizeAtTime(), output->GetMaxWriteSizeAtTime());
  duplex->SetInputPipe(input);
  duplex->SetOutputPipe(output);
  return result;
}

DataInputOutputPipe::DataInputOutputPipe(const std::string& name)
    : handle_{ConnectToOwnUser(name)} {}

DataInputOutputPipe::~DataInputOutputPipe() {
  // Pipes go first: once the descriptor is closed, the system may give its number to another file,
  // which a remaining pipe would then use.
  output_.reset();
  input_.reset();
  if (::close(handle_.descriptor) != 0) {
    LOG(WARNING) << "Failed to close the descriptor of a duplex pipe";
  }
}

void* DataInputOutputPipe::GetPipeHandle() { return &handle_; }

void DataInputOutputPipe::SetInputPipe(boost::intrusive_ptr<IByteDataInput> input) {
  input_ = std::move(input);
}

void DataInputOutputPipe::SetOutputPipe(boost::intrusive_ptr<IByteDataOutput> output) {
  output_ = std::move(output);
}

uint64_t DataInputOutputPipe::Read(uint8_t* buffer, uint64_t size) {
  if (!input_) {
    LOG(ERROR) << "Implementation IByteDataInputEx not defined";
    return 0;
  }
  return input_->Read(buffer, size);
}

uint64_t DataInputOutputPipe::Write(const uint8_t* buffer, uint64_t size) {
  if (!output_) {
    LOG(ERROR) << "Implementation IByteDataOutputEx not defined";
    return 0;
  }
  return output_->Write(buffer, size);
}

// Later Reads end at once too, while the socket stays open for Write.
void DataInputOutputPipe::Cancel() {
  if (input_) input_->Cancel();
}

}  // namespace Orvane::Core
