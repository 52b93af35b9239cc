/*
 * Turns flock's -1 result into a returned errno value, so callers need no exception handling.
 */
#include "platform/filesystem/ExclusiveFlock.h"

#include <sys/file.h>

#include <cerrno>

namespace Orvane::Core {

int ExclusiveFlock(int fd, bool wait) noexcept {
  // With LOCK_NB a lock held elsewhere fails at once with EWOULDBLOCK.
  const int operation = LOCK_EX | (wait ? 0 : LOCK_NB);
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace Orvane::Core
