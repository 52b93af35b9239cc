/*
 * Derives the distribution name from the disk image that the installer's volume was mounted from,
 * by searching the volume records.
 */
#include "src/utils/DistributionName.h"

#include <boost/filesystem/path.hpp>

#include "platform/os/VolumeReport.h"

namespace Orvane::Util {

namespace {

const char* const kImagePathKey = "image-path";

bool IsInstallerMountPoint(const std::string& mountPoint, const std::string& appDir) {
  // Without the check for empty, an unknown application folder would match a record with an empty
  // mount point.
  if (!appDir.empty() && mountPoint == appDir) return true;
  return boost::filesystem::path(mountPoint).filename() == kInstallerVolumeName;
}

std::string NameWithoutExtension(const std::string& imagePath) {
  const auto slash = imagePath.rfind('/');
  std::string name = slash == std::string::npos ? imagePath : imagePath.substr(slash + 1);
  // Cuts at the last dot only: "/a/Setup.1.dmg" gives "Setup.1".
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  return name;
}

}  // namespace

std::string GetDistribNameFromVolumes(const VolumesInfo& volumes, const std::string& appDir) {
  for (const auto& record : volumes) {
    const auto mountPoint = record.find(kMountPointKey);
    const auto imagePath = record.find(kImagePathKey);
    // A record needs both keys, so partial or empty records are passed over and the first match
    // decides.
    if (mountPoint == record.end() || imagePath == record.end()) continue;
    if (IsInstallerMountPoint(mountPoint->second, appDir)) {
      return NameWithoutExtension(imagePath->second);
    }
  }
  return {};
}

std::string GetDistribName() {
  return GetDistribNameFromVolumes(GetVolumesInfo(), Core::VolumeReport::Machine().appDir);
}

}  // namespace Orvane::Util
