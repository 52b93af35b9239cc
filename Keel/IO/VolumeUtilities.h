#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/filesystem/ioPath.h"
#include "platform/os/BlockDevices.h"

// Questions about mounted volumes, their devices and files. A volume is a local mount (its source
// is a device under /dev/) whose mount point is a folder directly in the volumes root; its name is
// that folder's name. The sources are injectable for tests; Machine() gives the running system's.
// Missing arguments throw std::invalid_argument whose what() is the text, a line feed and the call
// stack; what is not found gives "", null or false.
namespace Orvane::Core {

struct VolumeSources {
  std::filesystem::path mountInfo;  // a mountinfo(5) table
  std::string volumesRoot;          // ends in '/'
  BlockDeviceRoots devices;

  // /proc/self/mountinfo, "/media/<user>/" (where removable volumes are mounted), /sys and udev.
  static VolumeSources Machine();
};

// A block device found by name; null stands for none.
struct DeviceEntry {
  std::string bsdName;
};

// The device name (such as "sdb1") of the first volume, in mount-table order, whose mount path
// (volumes root + name) begins volumePath as plain text; "" when none. Throws for an empty path
// ("volumePath is empty").
std::string DetermineDeviceIdForVolume(const std::string& volumePath,
                                       const VolumeSources& sources = VolumeSources::Machine());

// The device of that name, or null. Throws for an empty id ("deviceId is empty").
std::unique_ptr<DeviceEntry> ObtainDeviceEntryForDeviceId(
    const std::string& deviceId, const VolumeSources& sources = VolumeSources::Machine());

// "/dev/", then "r" when raw, then the device's name; none when it has no name. Throws for a null
// entry ("deviceEntry is IO_OBJECT_NULL").
std::optional<std::string> ObtainFullBSDDevicePathForDevice(const DeviceEntry* deviceEntry,
                                                            bool raw);

// The device path of the volume holding volumePath; "" when any step finds nothing.
std::string ObtainFullBSDDevicePathForVolumePath(
    const std::string& volumePath, bool raw,
    const VolumeSources& sources = VolumeSources::Machine());

// The device holds DVD media. Throws for an empty id ("deviceId is empty").
bool IsDeviceDVDWithDeviceId(const std::string& deviceId,
                             const VolumeSources& sources = VolumeSources::Machine());

// The existing path (of at least three components) lies on a volume whose device holds DVD media.
// Throws for an empty path ("volumePath is empty").
bool IsVolumeDVD(const std::string& volumePath,
                 const VolumeSources& sources = VolumeSources::Machine());

// A file with the extension "ifo" (any case) is in the folder or below it. Links to folders are not
// followed, a folder is searched once, and at most 32 levels deep.
bool IsDVDFromFolder(const std::string& folder);

// The file's creation time, "YYYY-MM-DD hh:mm:ss" in local time. Throws PlatformException
// ("Null pointer", "NSDictionary is nil") when the file's status cannot be read, and ("Null
// pointer", "NSDate is nil") when its file system keeps no creation time.
std::string GetFileCreationDateString(const ioPath& path);

}  // namespace Orvane::Core
