/*
 * Opens or duplicates folder descriptors, close-on-exec in both cases, and turns a failed call
 * into a std::system_error carrying its errno.
 */
#include "platform/filesystem/FolderDescriptors.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

namespace Orvane::Core {

FileDescriptor OpenFolderOf(const std::filesystem::path& file, const std::string& failure) {
  // A bare name such as "a.txt" has an empty parent path, which open would refuse with ENOENT.
  const auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.valid()) {
    throw std::system_error(errno, std::generic_category(), failure + " " + file.string());
  }
  return opened;
}

FileDescriptor DuplicateFolder(int folder, const std::string& failure) {
  // The copy shares the original's open file description, and so its flock too.
  FileDescriptor copy(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) throw std::system_error(errno, std::generic_category(), failure);
  return copy;
}

}  // namespace Orvane::Core
