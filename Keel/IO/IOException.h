#pragma once

#include <cstdint>

#include "Keel/IO/CoreException.h"

namespace Orvane::Core {

// A failed stream operation.
class IOException : public virtual CoreException {
 public:
  // The position that a stream refused.
  using TagSeek = boost::error_info<struct TagSeekKey, uint64_t>;
};

}  // namespace Orvane::Core
