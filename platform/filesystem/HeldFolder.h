#pragma once

#include <filesystem>

#include "platform/filesystem/FileDescriptor.h"

namespace Orvane::Core {

// A folder that was checked once and is kept open from then on: whatever is made, read, renamed,
// locked or removed in it goes relative to fd() (openat, mkdirat, renameat, unlinkat, fdopendir,
// O_NOFOLLOW on each name), so renaming or re-pointing its path after the check changes nothing.
// Immutable; safe for concurrent use. Share it as std::shared_ptr<const HeldFolder>.
class HeldFolder {
 public:
  // Takes `descriptor`, a folder opened O_RDONLY | O_DIRECTORY; `path` is where it was found.
  HeldFolder(FileDescriptor descriptor, std::filesystem::path path);
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  int fd() const { return descriptor_.get(); }
  // Where the folder was when it was checked: for log lines and messages, never to reach it again.
  const std::filesystem::path& path() const { return path_; }
  // True when the folder was removed since it was held (a cache cleaner): nothing can be made in
  // it any more, and listing it finds nothing.
  bool isGone() const;

 private:
  FileDescriptor descriptor_;
  std::filesystem::path path_;
};

}  // namespace Orvane::Core
