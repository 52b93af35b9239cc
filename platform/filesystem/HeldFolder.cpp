/*
 * Keeps a folder's descriptor with the path it was found at, and detects removal through the
 * descriptor alone.
 */
#include "platform/filesystem/HeldFolder.h"

#include <sys/stat.h>

#include <utility>

namespace Orvane::Core {

HeldFolder::HeldFolder(FileDescriptor descriptor, std::filesystem::path path)
    : descriptor_(descriptor.release()), path_(std::move(path)) {}

bool HeldFolder::isGone() const {
  struct stat status {};
  // A failed fstat counts as not gone.
  return ::fstat(fd(), &status) == 0 && status.st_nlink == 0;
}

}  // namespace Orvane::Core
