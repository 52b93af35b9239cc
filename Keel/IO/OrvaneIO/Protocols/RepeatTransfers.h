#pragma once

#include <cstdint>

namespace Orvane::Core {

// The Default protocols' loop: calls transfer(offset, remaining, &done) until the request is
// complete or a transfer fails; a failed transfer counts nothing. Returns the bytes counted.
template <typename Transfer>
uint64_t RepeatTransfers(uint64_t size, Transfer transfer) {
  uint64_t total = 0;
  uint64_t remaining = size;
  for (;;) {
    uint64_t done = 0;
    const bool ok = transfer(total, remaining, &done);
    const uint64_t count = ok ? done : 0;
    total += count;
    if (!ok || count == remaining) return total;
    remaining -= count;
  }
}

}  // namespace Orvane::Core
