#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/filesystem/FileDescriptor.h"

namespace Orvane::Core {

// Replaces a file as a whole: bytes go to a new file next to the target, which commit() flushes to
// disk and renames over the target, so readers see the old content or the new, never a part.
// Dropped without commit(), the object removes its file and leaves the target as it was.
// Failures throw std::system_error carrying errno. Not thread-safe: one owner at a time.
//
// For a file that has one name and is replaced whole (a plist, a stamped program). The event
// store writes differently (Tracking/EventRelay EventFiles): each file there is new, must never
// replace another writer's file of the same name, and is written under the store's own names.
class AtomicFile {
 public:
  // Creates the new file (0600, close-on-exec) in the target's folder, which must exist.
  explicit AtomicFile(const std::filesystem::path& target);
  // The same for the file `name` (one plain name) of the folder open as `folder`: the new file,
  // its rename and its removal go relative to that folder, never through a link, whatever its path
  // leads to meanwhile. `folder` may be closed once this is made.
  AtomicFile(int folder, std::string name);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Appends all of `bytes`.
  void write(std::string_view bytes);
  // Gives the new file `mode`'s permission bits, flushes it and renames it over the target.
  void commit(mode_t mode = 0600);

 private:
  AtomicFile(FileDescriptor folder, std::string name, std::string shown);

  FileDescriptor folder_;
  std::string name_;
  // The target as messages name it.
  std::string shown_;
  std::string temporary_;
  int fd_ = -1;
};

// AtomicFile of `bytes` in one call.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         mode_t mode = 0600);

}  // namespace Orvane::Core
