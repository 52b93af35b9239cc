#pragma once

namespace Orvane::Core {

// Takes the exclusive flock(2) lock of the open file `fd` for its open file description, waiting
// for it when `wait` is true; interrupted calls are made again. Returns 0, or the errno value:
// EWOULDBLOCK when another open file description holds the lock. Reentrant.
int ExclusiveFlock(int fd, bool wait) noexcept;

}  // namespace Orvane::Core
