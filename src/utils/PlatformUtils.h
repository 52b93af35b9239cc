#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/utils/ILockableSync.h"

namespace Orvane::Util {

// Records of a disk-image report, one map of key to value per section.
using VolumesInfo = std::list<std::map<std::string, std::string>>;
// (browser name, setup tag); both empty when no browser is known.
using PreferredBrowserInfo = std::pair<std::string, std::string>;

// The volume name of the installer's own disk image.
inline constexpr const char* kInstallerVolumeName = "Orvane Framewright Installer";

// Parses a disk-image report into records. A line that begins with "/dev/" is a device line: its
// third tab-separated field onward is the "mount-point". Other lines "key : value" add the trimmed
// pair (the first value of a key stays); an empty key or a line without ":" ends the record.
VolumesInfo ParseVolumesInfo(const std::string& report);
// The mounted disk images of this machine.
VolumesInfo GetVolumesInfo();
// The file name, without folder and extension, of the image whose mount point is the installer's:
// the AppImage folder `appDir` (when not empty) or a folder named kInstallerVolumeName. Empty when
// there is none.
std::string GetDistribNameFromVolumes(const VolumesInfo& volumes, const std::string& appDir);
// The distribution name of this run (reads the mounts on every call); empty when none.
std::string GetDistribName();

// The browser of the first setup tag (in key order) found anywhere in `distribName`.
PreferredBrowserInfo GetPreferredBrowserInfoFromName(const std::string& distribName);
PreferredBrowserInfo GetPreferredBrowserInfo();
// No browser is derived from a tag letter on this platform: always empty.
std::string GetPreferredBrowserFromTagLetter(const std::string& letter);

// The program's resources folder (default.json, licence texts, scripts).
std::string GetResourcesPath();
// The whole content of the resource named by `id` ("IDR_DEFAULT_CFG": default.json); empty on any
// error (logged).
std::vector<char> ReadResource(const std::string& id);
std::vector<char> ReadResourceFrom(const boost::filesystem::path& folder, const std::string& id);
// The licence text of the current locale ("<LOCALE>.txt"), else of "en-US"; empty when neither can
// be read (logged).
std::string ReadEulaLocalized();
std::string ReadEulaLocalizedFrom(const boost::filesystem::path& folder);

std::string OSName();     // "Linux"
std::string OSBits();     // "64" on a 64-bit machine
std::string OSEdition();  // always empty
std::string OSVersion();  // the distribution's version, "." separated

// Free bytes for unprivileged users on the file system holding `path`; all bits set when that
// cannot be determined (logged).
std::uint64_t GetDiscSpaceAvailableBytes(const boost::filesystem::path& path);

// A single-instance lock of this user named `name`, held across processes (flock on a private
// file). Two objects of the same name exclude each other. Lock and TryLock are false only while
// another holder has it; a lock file that cannot be used gives true with a WARNING, unheld.
std::unique_ptr<ILockableSync> CreateMutexInstance(const char* name);

// The program's own path; empty when it cannot be read.
std::string GetExecutablePath();

}  // namespace Orvane::Util
