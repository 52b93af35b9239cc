#pragma once

#include <filesystem>
#include <string>

namespace Orvane::Core {

// Facts about the running system from etc/os-release (else usr/lib/os-release) below a root folder
// and from uname(2). Never throws: a missing or unreadable file falls back to uname's texts.
class SystemInfo {
 public:
  explicit SystemInfo(std::filesystem::path root = "/");

  // The distribution's identifier ("debian"): ID, else NAME, else the kernel name.
  std::string name() const;
  // The distribution's version with each "." replaced by `separator` ("12", "22-04"): VERSION_ID,
  // else the leading digits and dots of the kernel release.
  std::string version(const std::string& separator) const;
  // "64" on a 64-bit machine, else "32".
  std::string bits() const;

 private:
  std::string osReleaseValue(const std::string& key) const;

  std::filesystem::path root_;
};

// SystemInfo of the running machine.
std::string SystemName();
std::string SystemVersion(const std::string& separator);
// The running program's own bitness ("64" for a 64-bit build), whatever the system's.
std::string AppBits();
// The processor architecture as the kernel names it ("x86_64", "aarch64"); empty when unknown.
std::string ProcessorArchitecture();

}  // namespace Orvane::Core
