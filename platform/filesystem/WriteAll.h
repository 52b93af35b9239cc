#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace Orvane::Core {

// Writes all of `bytes` to `fd`, going on after short writes and interrupted calls. Returns 0, or
// the errno value of the write that failed (EIO for one that wrote nothing). Async-signal-safe:
// the crash paths call it from signal handlers.
inline int WriteAll(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const auto wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return wrote < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return 0;
}

}  // namespace Orvane::Core
