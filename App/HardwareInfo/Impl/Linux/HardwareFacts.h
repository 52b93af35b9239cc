#pragma once

#include <filesystem>
#include <string>

namespace Orvane::App::Activation::Linux {

// Reads the machine's hardware facts from files below a root folder ("/" on a real machine, a
// fixture tree in tests). Every reader returns an empty text when its fact cannot be read; none
// throws. The raw facts are never logged: only identifiers derived from them leave the machine.
class HardwareFacts {
 public:
  explicit HardwareFacts(std::filesystem::path root);

  // The machine identifier (etc/machine-id, else var/lib/dbus/machine-id): the first that holds
  // 32 lowercase hexadecimal digits (not all zero), trimmed.
  std::string machineId() const;
  // The permanent address of the first physical Ethernet-class interface in sys/class/net (by
  // interface index) as "xx:xx:xx:xx:xx:xx" in lower case.
  std::string primaryMacAddress() const;
  // The DMI serial number (sys/class/dmi/id/product_serial), trimmed; usually readable by root
  // only.
  std::string serialNumber() const;

 private:
  std::filesystem::path root_;
};

}  // namespace Orvane::App::Activation::Linux
