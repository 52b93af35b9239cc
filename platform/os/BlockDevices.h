#pragma once

#include <filesystem>
#include <string>

namespace Orvane::Core {

// Where the kernel and udev publish block devices.
struct BlockDeviceRoots {
  std::filesystem::path sysClassBlock = "/sys/class/block";  // <name>/dev holds "major:minor"
  std::filesystem::path udevData = "/run/udev/data";         // b<major>:<minor> property files
};

// What the kernel and udev tell about block devices, read from folders that tests can replace.
// Device names come from callers and mount tables: only plain names (letters, digits, '.', '_',
// ':', '-'; not "." or "..") are looked up, anything else is not a device. Never throws.
class BlockDevices {
 public:
  explicit BlockDevices(BlockDeviceRoots roots = {});

  static bool IsPlainName(const std::string& name);

  // The kernel knows a block device of that name.
  bool exists(const std::string& name) const;
  // udev found DVD media in the device ("E:ID_CDROM_MEDIA_DVD=1").
  bool holdsDvd(const std::string& name) const;

 private:
  BlockDeviceRoots roots_;
};

}  // namespace Orvane::Core
