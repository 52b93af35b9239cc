/*
 * Supplies the Linux answers to what the installer asks of its machine: mounted images, preferred
 * browser, resources, licence text, system facts, free space and a single-instance lock. The
 * longest path runs from the volume report through ParseVolumesInfo to the record of the
 * installer's own image, whose file name then yields the browser tag. GetDistribName and
 * GetPreferredBrowserInfo fetch live data and hand it to variants that work on their arguments.
 * File reads that fail log the reason and give empty content, whereas a failed free-space query
 * gives the largest number.
 */
#include "src/utils/PlatformUtils.h"

#include <glog/logging.h>
#include <sys/statvfs.h>

#include <array>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>

#include "platform/base/AsciiText.h"
#include "platform/os/AppLocations.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/SystemInfo.h"
#include "platform/os/VolumeReport.h"
#include "src/utils/Settings.h"

namespace Orvane::Util {

namespace {

// Returned when the query fails, so that unknown space does not look like a full disk.
constexpr std::uint64_t kUnknownSpace = std::numeric_limits<std::uint64_t>::max();
const char* const kMountPointKey = "mount-point";
const char* const kImagePathKey = "image-path";
const char* const kFallbackEulaLocale = "en-US";

struct BrowserTag {
  std::string_view tag;
  std::string_view browser;
};

// In key order: the first tag found wins.
constexpr std::array<BrowserTag, 6> kBrowsers = {{
    {"SetupC", "Google Chrome"},
    {"SetupE", "Microsoft Edge"},
    {"SetupF", "firefox"},
    {"SetupO", "Opera"},
    {"SetupS", "Safari"},
    {"SetupY", "Yandex"},
}};

struct ResourceId {
  std::string_view id;
  std::string_view file;
};

constexpr std::array<ResourceId, 1> kResourceIds = {{{"IDR_DEFAULT_CFG", "default.json"}}};

bool IsDeviceLine(const std::string& line) {
  const auto start = line.find_first_not_of(" \t");
  // compare stops at the end of the line, so a line shorter than "/dev/" is simply unequal.
  return start != std::string::npos && line.compare(start, 5, "/dev/") == 0;
}

// The third tab-separated field onward; empty when the line has fewer fields.
std::string MountPointOf(const std::string& line) {
  const auto first = line.find('\t');
  if (first == std::string::npos) return {};
  const auto second = line.find('\t', first + 1);
  // Takes everything after the second tab, later tabs included: "/dev/sr0", "iso" and "/mnt/x"
  // joined by tabs give "/mnt/x".
  return second == std::string::npos ? std::string() : line.substr(second + 1);
}

bool IsInstallerMountPoint(const std::string& mountPoint, const std::string& appDir) {
  // An empty appDir is no folder to compare with; unchecked, it would equal an empty mount point.
  // The volume name in the next test covers an installer mounted somewhere else.
  if (!appDir.empty() && mountPoint == appDir) return true;
  return boost::filesystem::path(mountPoint).filename() == kInstallerVolumeName;
}

std::string NameWithoutExtension(const std::string& imagePath) {
  const auto slash = imagePath.rfind('/');
  std::string name = slash == std::string::npos ? imagePath : imagePath.substr(slash + 1);
  // Removes one extension, the last: "App.2.dmg" becomes "App.2", and a name without a dot stays
  // whole.
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  return name;
}

// Resources are small files of the program's own; anything larger is not one of them.
constexpr std::streamoff kMaxResourceBytes = 16 * 1024 * 1024;

// Reads a file in one go after measuring it. An empty vector means either a failure, which is
// logged, or an empty file, which is not.
std::vector<char> ReadWholeFile(const boost::filesystem::path& file) {
  boost::system::error_code ec;
  std::ifstream in;
  // A folder opens as a stream too, with a size that means nothing.
  if (boost::filesystem::is_regular_file(file, ec)) in.open(file.string(), std::ios::binary);
  if (!in.is_open()) {
    LOG(ERROR) << "Failed to open file : " << file.string();
    return {};
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 when the stream has failed; converted to size_t, that would ask for an enormous
  // buffer.
  if (size < 0) {
    LOG(ERROR) << "Failed to get file size: " << file.string();
    return {};
  }
  in.seekg(0, std::ios::beg);
  std::vector<char> content;
  // Memory is reserved only within the limit, and the next test rejects a larger file before read
  // could run past the empty buffer.
  if (size <= kMaxResourceBytes) content.resize(static_cast<std::size_t>(size));
  if (size > kMaxResourceBytes || !in.read(content.data(), size)) {
    LOG(ERROR) << "Failed to read file: " << file.string();
    return {};
  }
  return content;
}

// Leaves `text` as it was when it returns false. An existing but empty file returns true with
// empty text.
bool ReadEula(const boost::filesystem::path& file, std::string& text) {
  boost::system::error_code ec;
  if (!boost::filesystem::is_regular_file(file, ec)) {
    LOG(INFO) << "Can't find EULA file '" << file.string() << "'";
    return false;
  }
  std::ifstream in(file.string(), std::ios::binary);
  if (!in) {
    LOG(INFO) << "Unable to open EULA file '" << file.string() << "'";
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

// Only a lock that another process holds stops a run. A lock file that cannot be used (planted by
// someone else in a shared folder, say) must not let anybody stop every run of this user: the run
// goes on without the lock.
class InstanceMutex : public ILockableSync {
 public:
  explicit InstanceMutex(const char* name)
      : lock_(Core::InstanceLock::ForUser(name == nullptr ? "" : name)) {}
  bool Lock() override { return Taken(lock_->lock()); }
  bool TryLock(unsigned timeout) override { return Taken(lock_->tryLock(timeout)); }
  void Unlock() override { lock_->unlock(); }

 private:
  // False means that another process holds the lock. True does not prove that this process holds
  // it, since an unavailable lock gives true as well.
  static bool Taken(Core::InstanceLock::Outcome outcome) {
    using Outcome = Core::InstanceLock::Outcome;
    if (outcome == Outcome::Unavailable) {
      LOG(WARNING) << "Single-instance lock unavailable; going on without it";
    }
    return outcome != Outcome::HeldByOther;
  }

  std::unique_ptr<Core::InstanceLock> lock_;
};

}  // namespace

// Collects pairs in `current` until a separator line moves them into the list. With "image-path :
// /a/S.dmg", then a device line mounted at "/mnt/x", then a line of "=" signs, the result is one
// record holding both image-path and mount-point.
VolumesInfo ParseVolumesInfo(const std::string& report) {
  VolumesInfo records;
  std::map<std::string, std::string> current;
  const auto endRecord = [&] {
    // Pushes even an empty map, so two separators in a row give an empty record; lookups skip it
    // for lack of keys.
    records.push_back(std::move(current));
    // A moved-from map has unspecified content; clearing it makes sure the next record starts
    // empty.
    current.clear();
  };
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (IsDeviceLine(line)) {
      if (auto mountPoint = MountPointOf(line); !mountPoint.empty()) {
        current.emplace(kMountPointKey, std::move(mountPoint));
      }
      // A device line does not end the record: its mount point belongs with the pairs around it.
      // It must also be handled before the colon search, which would end the record at a device
      // line without a colon.
      continue;
    }
    // Splits at the first colon, so later ones stay in the value: "image-path : /a:b.dmg" gives
    // "/a:b.dmg".
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
      endRecord();
      continue;
    }
    const std::string key = std::string(Core::trimmed(line.substr(0, colon)));
    if (key.empty()) {
      endRecord();
      continue;
    }
    current.emplace(key, std::string(Core::trimmed(line.substr(colon + 1))));
  }
  // Saves the last record of a report that does not end with a separator.
  if (!current.empty()) records.push_back(std::move(current));
  return records;
}

VolumesInfo GetVolumesInfo() {
  return ParseVolumesInfo(Core::VolumeReport::Build(Core::VolumeReport::Machine()));
}

std::string GetDistribNameFromVolumes(const VolumesInfo& volumes, const std::string& appDir) {
  for (const auto& record : volumes) {
    const auto mountPoint = record.find(kMountPointKey);
    const auto imagePath = record.find(kImagePathKey);
    // The mount point identifies the record and the image path supplies the name, so a record
    // lacking either is of no use here.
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

PreferredBrowserInfo GetPreferredBrowserInfoFromName(const std::string& distribName) {
  for (const auto& entry : kBrowsers) {
    // The tag may stand anywhere in the name, in exact case. Table order decides, not position:
    // "SetupF_SetupC" gives Google Chrome.
    if (distribName.find(entry.tag) != std::string::npos) {
      return {std::string(entry.browser), std::string(entry.tag)};
    }
  }
  return {};
}

PreferredBrowserInfo GetPreferredBrowserInfo() {
  return GetPreferredBrowserInfoFromName(GetDistribName());
}

// The letter is ignored; the answer is empty for every input.
std::string GetPreferredBrowserFromTagLetter(const std::string& /*letter*/) { return {}; }

std::string GetResourcesPath() { return Core::AppLocations::ResourcesFolder().utf8string(); }

std::vector<char> ReadResourceFrom(const boost::filesystem::path& folder, const std::string& id) {
  for (const auto& entry : kResourceIds) {
    // Identifiers must match exactly. An unknown one falls through to reading the folder, which
    // logs an error and returns empty content.
    if (entry.id == id) return ReadWholeFile(folder / std::string(entry.file));
  }
  // No file name: the folder itself, which no resource is.
  return ReadWholeFile(folder);
}

std::vector<char> ReadResource(const std::string& id) {
  return ReadResourceFrom(GetResourcesPath(), id);
}

std::string ReadEulaLocalizedFrom(const boost::filesystem::path& folder) {
  std::string text;
  if (ReadEula(folder / (Settings::CurrentLocale() + ".txt"), text)) return text;
  // With en-US as the current locale the same file has already failed, so it is not tried again.
  // When both files fail, the result is empty.
  if (Settings::CurrentLocale() != kFallbackEulaLocale) {
    ReadEula(folder / (std::string(kFallbackEulaLocale) + ".txt"), text);
  }
  return text;
}

std::string ReadEulaLocalized() { return ReadEulaLocalizedFrom(GetResourcesPath()); }

std::string OSName() { return "Linux"; }

std::string OSBits() { return Core::SystemInfo().bits(); }

std::string OSEdition() { return {}; }

std::string OSVersion() { return Core::SystemVersion("."); }

std::uint64_t GetDiscSpaceAvailableBytes(const boost::filesystem::path& path) {
  std::uint64_t available = kUnknownSpace;
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) == 0) {
    // f_bavail leaves out blocks reserved for the superuser and counts in units of f_frsize.
    // Widening first avoids overflow where the fields are 32-bit: 2000000 blocks of 4096 bytes are
    // 8192000000, beyond 32 bits.
    available = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  } else {
    LOG(INFO) << "Evaluating free space of the file system failed: " << std::strerror(errno);
  }
  LOG(INFO) << "Path \"" << path << "\" has " << available << " bytes available";
  return available;
}

std::unique_ptr<ILockableSync> CreateMutexInstance(const char* name) {
  return std::make_unique<InstanceMutex>(name);
}

std::string GetExecutablePath() {
  const std::string path = Core::AppLocations::ExecutablePath().utf8string();
  LOG(INFO) << "Executable path result: \"" << path << "\"";
  return path;
}

}  // namespace Orvane::Util
