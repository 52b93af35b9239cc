#pragma once

#include <fcntl.h>

namespace Orvane::Core {

// The standard descriptor as a PipeHandle value, or -1 when the process has it closed.
inline int OpenStandardDescriptor(int descriptor) {
  return ::fcntl(descriptor, F_GETFD) == -1 ? -1 : descriptor;
}

}  // namespace Orvane::Core
