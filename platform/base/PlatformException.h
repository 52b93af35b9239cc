#pragma once

#include <stdexcept>
#include <string>

namespace Orvane {

// A failure reported by a platform service, with the service's name for the kind of failure and
// its reason. what() is "<name>: <reason>".
class PlatformException : public std::runtime_error {
 public:
  PlatformException(std::string name, std::string reason)
      : std::runtime_error(name + ": " + reason),
        name_(std::move(name)),
        reason_(std::move(reason)) {}

  const std::string& name() const { return name_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string name_;
  std::string reason_;
};

}  // namespace Orvane
