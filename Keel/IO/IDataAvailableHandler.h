#pragma once

#include <cstdint>

namespace Orvane::Core {

// Told by a notifying input that a message of size bytes is ready. Not owned by the input; its
// owner keeps it alive while it is set.
class IDataAvailableHandler {
 public:
  virtual void OnDataAvailable(uint64_t size) = 0;

 protected:
  ~IDataAvailableHandler() = default;
};

}  // namespace Orvane::Core
