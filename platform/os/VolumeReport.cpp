/*
 * Lists mounted disk images as text by tracing mounts back to the file behind their loop device.
 * Build puts the AppImage's section first, then walks the mounts in the order ReadMountTable gives
 * them. BackingFile turns each mount's source into an image path through LoopDevice and the block
 * device folder, and an empty path means that the mount is skipped. Build takes its inputs from
 * Sources alone, so it can run on other folders than the machine's.
 */
#include "platform/os/VolumeReport.h"

#include <cstdlib>
#include <fstream>

#include "platform/os/MountTable.h"

namespace Orvane::Core {

namespace {

constexpr const char* kSeparator = "================================================";
constexpr const char* kDeletedSuffix = " (deleted)";

// Digits from `at`; the position after them, or npos when there are none.
std::size_t SkipDigits(const std::string& text, std::size_t at) {
  const auto end = text.find_first_not_of("0123456789", at);
  const auto stop = end == std::string::npos ? text.size() : end;
  // With `at` at the end of the text, stop equals `at`, so "no digits" gives npos there too.
  return stop > at ? stop : std::string::npos;
}

// "loopN" for "/dev/loopN" or one of its partitions "/dev/loopNpM"; empty for other sources.
std::string LoopDevice(const std::string& source) {
  const std::string folder = "/dev/";
  const std::string prefix = folder + "loop";
  if (source.rfind(prefix, 0) != 0) return {};
  const auto end = SkipDigits(source, prefix.size());
  if (end == std::string::npos) return {};
  const bool whole = end == source.size();
  const bool partition =
      !whole && source[end] == 'p' && SkipDigits(source, end + 1) == source.size();
  // For "/dev/loop7p2" the device number ends at 10 and the partition number at 12, the full size,
  // so substr(5, 5) gives "loop7".
  return whole || partition ? source.substr(folder.size(), end - folder.size()) : std::string();
}

std::string BackingFile(const std::filesystem::path& sysBlock, const std::string& source) {
  const std::string device = LoopDevice(source);
  if (device.empty()) return {};
  std::ifstream in(sysBlock / device / "loop" / "backing_file");
  // Stays empty when the file cannot be opened, which Build takes as no image.
  std::string file;
  std::getline(in, file);
  const std::string deleted = kDeletedSuffix;
  // The kernel adds this suffix once the backing file has been unlinked; it is no part of the
  // path.
  if (file.size() >= deleted.size() &&
      file.compare(file.size() - deleted.size(), deleted.size(), deleted) == 0) {
    file.resize(file.size() - deleted.size());
  }
  return file;
}

void AppendSection(std::string& report, const std::string& image, const std::string& device,
                   const std::string& fileSystem, const std::string& mountPoint) {
  report += "image-path      : " + image + "\n";
  report += device + "\t" + fileSystem + "\t" + mountPoint + "\n";
  report += std::string(kSeparator) + "\n";
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

VolumeReport::Sources VolumeReport::Machine() {
  // Filled by position, so the order must follow the fields of Sources; swapping the two paths or
  // the two texts would still compile.
  return {"/proc/self/mountinfo", "/sys/block", Environment("APPIMAGE"), Environment("APPDIR")};
}

std::string VolumeReport::Build(const Sources& sources) {
  std::string report;
  if (!sources.appImage.empty() && !HasLineBreak(sources.appImage) &&
      !HasLineBreak(sources.appDir)) {
    AppendSection(report, sources.appImage, "/dev/fuse", "fuse", sources.appDir);
  }
  for (const MountEntry& mount : ReadMountTable(sources.mountInfo)) {
    const std::string image = BackingFile(sources.sysBlock, mount.source);
    // A line break in a name would let it forge report lines (another image at our mount point).
    if (!image.empty() && !HasLineBreak(image) && !HasLineBreak(mount.mountPoint)) {
      AppendSection(report, image, mount.source, mount.fileSystem, mount.mountPoint);
    }
  }
  return report;
}

}  // namespace Orvane::Core
