/*
 * Lists a held folder through a fresh descriptor opened relative to it, so the folder's path is
 * used only in error texts.
 */
#include "platform/filesystem/HeldFolderEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>

namespace Orvane::Core {
namespace {

struct CloseListing {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

}  // namespace

std::vector<std::string> ListEntries(const HeldFolder& folder) {
  // A description of its own, so that listings on other threads keep their own position.
  const int opened = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // On success the stream owns the descriptor and closedir closes it; on failure it must be closed
  // here.
  DIR* listing = opened < 0 ? nullptr : ::fdopendir(opened);
  if (listing == nullptr) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    if (opened >= 0) ::close(opened);
    throw std::system_error(error, std::generic_category(),
                            "Cannot list " + folder.path().string());
  }
  const std::unique_ptr<DIR, CloseListing> owned(listing);
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    // Copied, since the next readdir may overwrite the entry.
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) {
    throw std::system_error(errno, std::generic_category(),
                            "Cannot list " + folder.path().string());
  }
  return names;
}

}  // namespace Orvane::Core
