#pragma once

#include <string>

namespace Orvane::App::Activation {

// A text derived from the machine's hardware, the same on every run.
class IHardwareInfo {
 public:
  // Empty when the machine gives nothing to derive it from. Never throws.
  virtual std::string getHardwareId() const = 0;
  virtual ~IHardwareInfo() = default;
};

}  // namespace Orvane::App::Activation
