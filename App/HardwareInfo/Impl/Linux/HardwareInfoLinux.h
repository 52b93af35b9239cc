#pragma once

#include <filesystem>
#include <string>

#include "App/HardwareInfo/IHardwareInfo.h"

namespace Orvane::App::Activation {

// The older hardware identifier, read again on every call: the DMI serial number when it is a real
// one, else the MAC address of the first physical Ethernet interface combined with a fixed mask, as
// twelve lowercase hexadecimal digits. Empty when neither can be read.
class HardwareInfoLinux : public virtual IHardwareInfo {
 public:
  explicit HardwareInfoLinux(std::filesystem::path root);
  std::string getHardwareId() const override;

 private:
  std::filesystem::path root_;
};

}  // namespace Orvane::App::Activation
