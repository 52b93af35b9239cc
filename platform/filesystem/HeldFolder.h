#pragma once

#include <filesystem>
#include <memory>
#include <string>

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

  // The folder `name` (one plain name) in this one, opened without following a link, held as
  // well. Made private (0700) when missing and `create`. nullptr when it is missing and not
  // `create`, or when a file stands there and not `create`. Throws UserFolderRefused
  // (UserFolder.h) when it is a link, no folder, another user's, or cannot be opened or made.
  std::shared_ptr<const HeldFolder> child(const std::string& name, bool create) const;

 private:
  FileDescriptor descriptor_;
  std::filesystem::path path_;
};

}  // namespace Orvane::Core
