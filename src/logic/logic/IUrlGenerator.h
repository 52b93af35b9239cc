#pragma once

#include <string>

namespace Orvane {

// Builds the URL the configuration is downloaded from.
class IUrlGenerator {
 public:
  virtual ~IUrlGenerator() = default;
  virtual std::string GenerateUrl(const std::string& visitorId) const = 0;
};

}  // namespace Orvane
