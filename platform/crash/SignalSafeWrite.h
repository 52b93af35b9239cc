#pragma once

#include <cstddef>

#include "platform/filesystem/WriteAll.h"

namespace Orvane::CrashHandler {

// Writes the whole buffer to fd, retrying short writes and interrupted calls; gives up silently on
// any other failure or a negative fd. Async-signal-safe: the crash paths call it from signal
// handlers.
inline void WriteAll(int fd, const char* data, std::size_t size) noexcept {
  if (fd >= 0) Core::WriteAll(fd, {data, size});
}

}  // namespace Orvane::CrashHandler
