#pragma once

#include <string>

#include "src/utils/Volumes.h"

namespace Orvane::Util {

// The volume name of the installer's own disk image.
inline constexpr const char* kInstallerVolumeName = "Orvane Framewright Installer";

// The file name, without folder and extension, of the image whose mount point is the installer's:
// the AppImage folder `appDir` (when not empty) or a folder named kInstallerVolumeName. Empty when
// there is none.
std::string GetDistribNameFromVolumes(const VolumesInfo& volumes, const std::string& appDir);
// The distribution name of this run (reads the mounts on every call); empty when none.
std::string GetDistribName();

}  // namespace Orvane::Util
