#pragma once

#include <filesystem>
#include <string>

namespace Orvane::Core {

// A report of the mounted disk images in the "key : value" text layout of a disk-image tool, built
// in-process. Each image gives one section:
//   image-path      : <file the image was mounted from>
//   /dev/<device>\t<file system>\t<mount point>
//   ================================================
// Images are loop devices (their backing file) and, when the program runs as an AppImage, the
// AppImage file mounted at its own folder. Never throws; what cannot be read, and names holding a
// line break, are left out.
class VolumeReport {
 public:
  struct Sources {
    std::filesystem::path mountInfo;  // a mountinfo(5) table
    std::filesystem::path sysBlock;   // the folder of block devices (loopN/loop/backing_file)
    std::string appImage;             // $APPIMAGE, empty when not an AppImage
    std::string appDir;               // $APPDIR, the AppImage's mount point
  };

  // The running process's own sources: /proc/self/mountinfo, /sys/block and the environment.
  static Sources Machine();
  static std::string Build(const Sources& sources);
};

}  // namespace Orvane::Core
