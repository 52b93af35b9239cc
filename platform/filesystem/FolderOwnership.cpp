#include "platform/filesystem/FolderOwnership.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/filesystem/FileDescriptor.h"

namespace Orvane::Core {

namespace {

bool IsOwnNumberedName(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool IsMine(const struct stat& status) { return status.st_uid == ::geteuid(); }

// Removes `folder` when it is this user's, no link, and abandoned; the lock is held while it goes,
// so that another sweep leaves it to this one.
bool RemoveIfAbandoned(const std::filesystem::path& folder) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || !IsMine(status)) {
    return false;
  }
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened {};
  if (!dir.valid() || ::fstat(dir.get(), &opened) != 0 || opened.st_ino != status.st_ino ||
      opened.st_dev != status.st_dev) {
    return false;
  }
  const FileDescriptor lock(OwnerLock::takeAbandoned(dir.get(), FolderOwnership::kLockFile));
  if (!lock.valid()) return false;
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return !error;
}

}  // namespace

FolderOwnership::FolderOwnership(const std::filesystem::path& folder) : lock_(folder / kLockFile) {}

void FolderOwnership::disown() noexcept { lock_.disown(); }

std::size_t FolderOwnership::removeAbandoned(const std::filesystem::path& base,
                                             const std::string& prefix,
                                             const std::filesystem::path& own) noexcept {
  std::size_t removed = 0;
  try {
    std::error_code error;
    for (std::filesystem::directory_iterator it(base, error), end; !error && it != end;
         it.increment(error)) {
      const std::filesystem::path& folder = it->path();
      if (folder == own || !IsOwnNumberedName(folder.filename().string(), prefix)) continue;
      if (RemoveIfAbandoned(folder)) ++removed;
    }
  } catch (...) {
    // An entry that cannot be named or examined ends the pass; nothing is reported.
  }
  return removed;
}

}  // namespace Orvane::Core
