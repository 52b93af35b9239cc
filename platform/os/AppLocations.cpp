/*
 * Finds the running program, its resources and the install folder from /proc, the file system and
 * the environment; nothing is cached, so each call looks again.
 */
#include "platform/os/AppLocations.h"

#include <cstdlib>
#include <system_error>

namespace Orvane::Core {

ioPath AppLocations::ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? ioPath() : ioPath(path);
}

ioPath AppLocations::ResourcesFolder(const ioPath& executable) {
  const ioPath dir = executable.parent_path();
  // The ".." is folded in the text alone: a program in /usr/bin gives /usr/share/orvane-installer.
  const ioPath installed = (dir / ".." / "share" / "orvane-installer").lexically_normal();
  if (installed.is_directory()) return installed;
  return dir / "resources";
}

ioPath AppLocations::ResourcesFolder() { return ResourcesFolder(ExecutablePath()); }

ioPath AppLocations::ApplicationsFolder() {
  const char* folder = std::getenv(kInstallFolderVariable);
  if (folder != nullptr && folder[0] != '\0') return ioPath(folder);
  return ioPath("/opt");
}

}  // namespace Orvane::Core
