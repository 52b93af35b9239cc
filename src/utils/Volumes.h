#pragma once

#include <list>
#include <map>
#include <string>

namespace Orvane::Util {

// Records of a disk-image report, one map of key to value per section.
using VolumesInfo = std::list<std::map<std::string, std::string>>;

// The key under which a record holds the folder its image is mounted at.
inline constexpr const char* kMountPointKey = "mount-point";

// Parses a disk-image report into records. A line that begins with "/dev/" is a device line: its
// third tab-separated field onward is the "mount-point". Other lines "key : value" add the trimmed
// pair (the first value of a key stays); an empty key or a line without ":" ends the record.
VolumesInfo ParseVolumesInfo(const std::string& report);
// The mounted disk images of this machine.
VolumesInfo GetVolumesInfo();

}  // namespace Orvane::Util
