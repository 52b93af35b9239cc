#pragma once

#include <string>

namespace Orvane {

// The two texts a configuration parse reads.
class IConfigDataProvider {
 public:
  virtual ~IConfigDataProvider() = default;
  // The configuration to parse.
  virtual std::string Data() const = 0;
  // The built-in default configuration.
  virtual std::string DefaultData() const = 0;
};

}  // namespace Orvane
