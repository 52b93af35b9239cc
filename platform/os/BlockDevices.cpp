/*
 * Looks up block devices by joining a checked name to a folder in roots_, the only state. holdsDvd
 * goes from the name to the kernel's "major:minor" text, and from there to udev's property file.
 */
#include "platform/os/BlockDevices.h"

#include <fstream>

namespace Orvane::Core {
namespace {

constexpr const char* kDvdMediaLine = "E:ID_CDROM_MEDIA_DVD=1";

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == ':' || c == '-';
}

}  // namespace

BlockDevices::BlockDevices(BlockDeviceRoots roots) : roots_(std::move(roots)) {}

bool BlockDevices::IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (!IsNameCharacter(c)) return false;
  }
  return true;
}

bool BlockDevices::exists(const std::string& name) const {
  std::error_code error;
  // The name check comes first: joining an absolute path would discard the root folder.
  return IsPlainName(name) && std::filesystem::exists(roots_.sysClassBlock / name, error);
}

bool BlockDevices::holdsDvd(const std::string& name) const {
  if (!IsPlainName(name)) return false;
  std::ifstream numbers(roots_.sysClassBlock / name / "dev");
  std::string majorMinor;
  // This text becomes a file name too, so it passes the same check: "11:0" leads to "b11:0".
  if (!std::getline(numbers, majorMinor) || !IsPlainName(majorMinor)) return false;
  std::ifstream properties(roots_.udevData / ("b" + majorMinor));
  for (std::string line; std::getline(properties, line);) {
    if (line == kDvdMediaLine) return true;
  }
  return false;
}

}  // namespace Orvane::Core
