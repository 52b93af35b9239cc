#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace Orvane::CrashHandler {

// Writes the whole buffer to fd, retrying short writes and interrupted calls; gives up silently on
// any other failure or a negative fd. Async-signal-safe: the crash paths call it from signal
// handlers.
inline void WriteAll(int fd, const char* data, std::size_t size) noexcept {
  while (fd >= 0 && size > 0) {
    const auto written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace Orvane::CrashHandler
