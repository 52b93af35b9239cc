#pragma once

#include <string_view>

#include "platform/filesystem/ioPath.h"

namespace Orvane::App {

// The file one download attempt writes: a new private file (0600, created exclusively, never
// through a link) named `temp` plus a unique suffix, in temp's folder, so that two attempts never
// share a file and the final rename stays within one file system. A stale file at `temp` itself is
// removed first (unless `temp` is the destination itself). The file is removed on destruction
// unless it was moved to its destination. An empty `temp` is not ready.
// Used by one thread.
class TemporaryFile {
 public:
  TemporaryFile(const ioPath& temp, const ioPath& destination);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // False when the stale file could not be removed or the new file not created.
  bool ready() const { return descriptor_ >= 0; }
  // Appends all of `chunk`; false when the file system took less (full disk, size limit).
  bool write(std::string_view chunk);
  // Closes the file and renames it onto the destination, making the destination's folder when
  // missing. False (logged) when closing, the folder or the rename fails.
  bool moveToDest();

 private:
  bool close();

  ioPath destination_;
  ioPath path_;
  int descriptor_ = -1;
  bool moved_ = false;
};

}  // namespace Orvane::App
