/*
 * Answers questions about volumes by chaining lookups: a path is matched against the mount table
 * to get a device name, the name is looked up among the block devices, and the device is then
 * checked for DVD media or turned into a path under /dev/. The same VolumeSources is passed down
 * the whole chain, so the steps of one query agree on where they look. The folder search and the
 * creation time go straight to the file system and use none of this.
 */
#include "Keel/IO/VolumeUtilities.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/algorithm/string/predicate.hpp>
#include <cerrno>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Keel/IO/ThrowAt.h"
#include "platform/base/Exception.h"
#include "platform/base/PlatformException.h"
#include "platform/filesystem/FileBirthTime.h"
#include "platform/os/MountTable.h"

namespace Orvane::Core {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDevFolder = "/dev/";
constexpr int kMaxFolderDepth = 32;
constexpr std::size_t kMaxUserEntryBytes = std::size_t{1} << 20;

[[noreturn]] void ThrowMissing(const char* text, const char* function) {
  // The location carries the public function's name, but the file and line of this helper.
  ORVANE_THROW_AT(AddStack(std::invalid_argument(text)), function);
}

// getpwuid_r, since getpwuid's entry is shared with every other caller in the process.
std::string UserName() {
  const uid_t uid = ::geteuid();
  // sysconf gives -1 when it has no suggestion; the buffer then starts at 1024 bytes.
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  int error = 0;
  // ERANGE means the entry did not fit. Doubling from 1024 reaches the 1 MiB limit after ten
  // rounds; that size is still tried once before the loop gives up.
  while ((error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < kMaxUserEntryBytes) {
    buffer.resize(buffer.size() * 2);
  }
  // A user without an entry gives error 0 and a null found, so both are tested; the numeric id
  // then stands in for the name.
  return error == 0 && found != nullptr ? found->pw_name : std::to_string(uid);
}

// The device name behind a mount source such as /dev/sdb1 or /dev/disk/by-label/DVD.
std::string DeviceName(const std::string& source) {
  std::error_code error;
  // Follows links, so a by-label link to ../../sr0 gives "sr0". On an error the last part of the
  // source itself is used.
  const fs::path resolved = fs::weakly_canonical(source, error);
  return (error ? fs::path(source) : resolved).filename().string();
}

bool IsVolume(const MountEntry& mount, const std::string& volumesRoot) {
  if (mount.source.rfind(kDevFolder, 0) != 0) return false;
  const fs::path mountPoint(mount.mountPoint);
  // parent_path has no trailing slash, so one is added to compare with the root: for
  // "/media/ann/", the mount point /media/ann/DVD matches and /media/ann/DVD/sub does not.
  return mountPoint.parent_path().string() + "/" == volumesRoot && !mountPoint.filename().empty();
}

bool HasIfoFile(const fs::path& folder, int depth, std::set<std::pair<dev_t, ino_t>>& seen) {
  struct stat status {};
  // The device and inode pair identifies a folder whatever path leads to it. It is inserted last,
  // so only folders that are really searched are recorded.
  if (depth > kMaxFolderDepth || ::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      !seen.insert({status.st_dev, status.st_ino}).second) {
    return false;
  }
  // A listing that fails part way (the folder went, a disk or network error) ends the search of
  // this folder with what it has seen.
  std::error_code error;
  for (fs::directory_iterator entries(folder, error); !error && entries != fs::directory_iterator();
       entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    if (boost::iequals(entry.path().extension().string(), ".ifo")) return true;
    std::error_code typeError;
    // is_directory follows links, so is_symlink is needed to keep linked folders out. The starting
    // folder is not tested this way and may itself be a link.
    if (entry.is_directory(typeError) && !entry.is_symlink(typeError) &&
        HasIfoFile(entry.path(), depth + 1, seen)) {
      return true;
    }
  }
  return false;
}

}  // namespace

VolumeSources VolumeSources::Machine() {
  return {"/proc/self/mountinfo", "/media/" + UserName() + "/", {}};
}

std::string DetermineDeviceIdForVolume(const std::string& volumePath,
                                       const VolumeSources& sources) {
  if (volumePath.empty()) ThrowMissing("volumePath is empty", "DetermineDeviceIdForVolume");
  for (const MountEntry& mount : ReadMountTable(sources.mountInfo)) {
    if (!IsVolume(mount, sources.volumesRoot)) continue;
    const std::string mountText =
        sources.volumesRoot + fs::path(mount.mountPoint).filename().string();
    // A comparison of text only: links and ".." in volumePath are not resolved.
    if (volumePath.rfind(mountText, 0) == 0) return DeviceName(mount.source);
  }
  return {};
}

std::unique_ptr<DeviceEntry> ObtainDeviceEntryForDeviceId(const std::string& deviceId,
                                                          const VolumeSources& sources) {
  if (deviceId.empty()) ThrowMissing("deviceId is empty", "ObtainDeviceEntryForDeviceId");
  if (!BlockDevices(sources.devices).exists(deviceId)) return nullptr;
  return std::make_unique<DeviceEntry>(DeviceEntry{deviceId});
}

std::optional<std::string> ObtainFullBSDDevicePathForDevice(const DeviceEntry* deviceEntry,
                                                            bool raw) {
  if (deviceEntry == nullptr) {
    ThrowMissing("deviceEntry is IO_OBJECT_NULL", "ObtainFullBSDDevicePathForDevice");
  }
  if (deviceEntry->bsdName.empty()) return std::nullopt;
  return std::string(kDevFolder) + (raw ? "r" : "") + deviceEntry->bsdName;
}

std::string ObtainFullBSDDevicePathForVolumePath(const std::string& volumePath, bool raw,
                                                 const VolumeSources& sources) {
  const std::string id = DetermineDeviceIdForVolume(volumePath, sources);
  // This test has to come before the lookup, which throws for an empty id.
  if (id.empty()) return {};
  const auto entry = ObtainDeviceEntryForDeviceId(id, sources);
  if (!entry) return {};
  return ObtainFullBSDDevicePathForDevice(entry.get(), raw).value_or("");
}

bool IsDeviceDVDWithDeviceId(const std::string& deviceId, const VolumeSources& sources) {
  if (deviceId.empty()) ThrowMissing("deviceId is empty", "IsDeviceDVDWithDeviceId");
  const auto entry = ObtainDeviceEntryForDeviceId(deviceId, sources);
  return entry && BlockDevices(sources.devices).holdsDvd(entry->bsdName);
}

bool IsVolumeDVD(const std::string& volumePath, const VolumeSources& sources) {
  if (volumePath.empty()) ThrowMissing("volumePath is empty", "IsVolumeDVD");
  fs::path standardized = fs::path(volumePath).lexically_normal();
  // "/media/ann/DVD/" normalizes to a path with an empty last component, which is dropped here.
  // The root "/" has no relative path and stays as it is.
  if (standardized.filename().empty() && standardized.has_relative_path()) {
    standardized = standardized.parent_path();
  }
  std::error_code error;
  if (!fs::exists(standardized, error)) return false;
  // The root counts as a component: "/media/ann" has three and passes, "/media" has two and does
  // not.
  if (std::distance(standardized.begin(), standardized.end()) < 3) return false;
  // The whole path designates the volume: its mount path begins it.
  const std::string id = DetermineDeviceIdForVolume(standardized.string(), sources);
  return !id.empty() && IsDeviceDVDWithDeviceId(id, sources);
}

bool IsDVDFromFolder(const std::string& folder) {
  // Shared by the whole recursion and fresh for each call.
  std::set<std::pair<dev_t, ino_t>> seen;
  return HasIfoFile(folder, 0, seen);
}

std::string GetFileCreationDateString(const ioPath& path) {
  const FileBirthTime birth = FileBirthTime::Read(path);
  // Tested first, so an unreadable status is not reported as a missing creation time.
  if (!birth.found) throw PlatformException("Null pointer", "NSDictionary is nil");
  if (!birth.seconds) throw PlatformException("Null pointer", "NSDate is nil");
  return FormatLocalTime(*birth.seconds);
}

}  // namespace Orvane::Core
