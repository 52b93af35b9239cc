#pragma once

#include <cstdint>

#include "Keel/IO/IOException.h"
#include "Keel/IO/ThrowAt.h"

namespace Orvane::Core {

// The refusal of an in-memory stream to move beyond its size: only the refused position travels.
[[noreturn]] inline void ThrowSeekRefused(uint64_t position) {
  ORVANE_THROW_AT(IOException() << IOException::TagSeek(position), "SetPosition");
}

}  // namespace Orvane::Core
