#pragma once

namespace Orvane::App {

// Tells whether the machine is offline. Called on download worker threads; must be thread-safe.
class INetworkStateChecker {
 public:
  enum State : int { Online = 0, Offline = 1 };

  virtual ~INetworkStateChecker() = default;
  // Offline (1) or anything else for online.
  virtual int getState() const = 0;
};

}  // namespace Orvane::App
