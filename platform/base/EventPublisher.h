#pragma once

namespace Orvane::Core {

// The register and unregister side that a publisher shows to its observers of type T.
template <typename T>
class EventPublisher {
 public:
  virtual void RegisterEventHandler(T* handler) = 0;
  virtual void UnregisterEventHandler(T* handler) = 0;
  virtual ~EventPublisher() = default;
};

}  // namespace Orvane::Core
