#pragma once

#include "platform/filesystem/ioPath.h"

namespace Orvane::Core {

// Where the program and its read-only resources live.
class AppLocations {
 public:
  // The program's own file (/proc/self/exe resolved); empty when it cannot be read.
  static ioPath ExecutablePath();
  // The resources folder of an installed program next to `executable`:
  // <dir>/../share/orvane-installer when it exists, else <dir>/resources (the build tree).
  static ioPath ResourcesFolder(const ioPath& executable);
  // ResourcesFolder(ExecutablePath()).
  static ioPath ResourcesFolder();
  // Where products are installed: the folder named by the environment variable
  // kInstallFolderVariable when it is set and not empty (taken as it is; the install script refuses
  // one that is not an absolute path of a writable folder), else "/opt".
  static ioPath ApplicationsFolder();

  static constexpr const char* kInstallFolderVariable = "ORVANE_INSTALL_FOLDER";
};

}  // namespace Orvane::Core
