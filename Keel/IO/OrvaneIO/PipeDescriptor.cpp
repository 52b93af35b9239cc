/*
 * Opens and closes pipe descriptors for both directions with the same steps. A fixed table per
 * side supplies the open flags, the log texts and the function name put in the exception, so the
 * two sides differ only in data.
 */
#include "Keel/IO/OrvaneIO/PipeDescriptor.h"

#include <fcntl.h>
#include <glog/logging.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "Keel/IO/IOException.h"
#include "Keel/IO/ThrowAt.h"

namespace Orvane::Core::PipeDescriptor {
namespace {

// Filled by position below, and six members share one type, so a swapped pair of texts would still
// compile.
struct SideTexts {
  int flags;
  const char* openFailedLog;
  const char* description;
  const char* function;
  const char* openedFor;
  const char* closing;
  const char* closeFailed;
};

const SideTexts& Texts(Side side) {
  // Static, because callers get a reference that has to stay valid after the return.
  static const SideTexts input{O_RDONLY,
                               "Failed to open the input pipe ",
                               "Failed to open input pipe",
                               "DataInputPipe",
                               " has been opened for reading successfully, id == ",
                               "Closing input pipe",
                               "Failed to close descriptor of an input pipe"};
  static const SideTexts output{O_WRONLY,
                                "Failed to open the output pipe ",
                                "Failed to open output pipe",
                                "DataOutputPipe",
                                " has been opened for writing successfully, id == ",
                                "Closing output pipe",
                                "Failed to close descriptor of an output pipe"};
  return side == Side::Input ? input : output;
}

}  // namespace

int Open(const std::string& name, Side side) {
  const SideTexts& texts = Texts(side);
  // Close-on-exec: a child that inherited the write end would keep the reader from its end.
  int descriptor = -1;
  // Opening a FIFO may wait long for the other end, so a signal can arrive meanwhile; other errors
  // end the loop.
  while ((descriptor = ::open(name.c_str(), texts.flags | O_CLOEXEC)) == -1 && errno == EINTR) {
    LOG(WARNING) << "The open syscall has been interrupted by a signal";
  }
  if (descriptor == -1) {
    // Kept before logging, which may change errno.
    const int error = errno;
    LOG(ERROR) << texts.openFailedLog << name << '\n';
    ORVANE_THROW_AT(IOException() << TagDescription(texts.description) << TagSystemErrorCode(error)
                                  << TagDetails(std::strerror(error)),
                    texts.function);
  }
  LOG(INFO) << "The pipe " << name << texts.openedFor << descriptor << '\n';
  // Done for both sides; a write without a reader then gives EPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  return descriptor;
}

void Close(int descriptor, Side side) {
  const SideTexts& texts = Texts(side);
  LOG(INFO) << texts.closing;
  // Only logged, since the pipes call this from their destructors, where throwing would end the
  // process.
  if (::close(descriptor) != 0) LOG(WARNING) << texts.closeFailed << '\n';
}

}  // namespace Orvane::Core::PipeDescriptor
