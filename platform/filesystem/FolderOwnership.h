#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/filesystem/OwnerLock.h"

namespace Orvane::Core {

// Proof that a process's private folder is still in use: the process holds the OwnerLock
// "<folder>/owner.lock" for as long as this object lives, so a lock file that nobody holds marks a
// folder whose owner is gone. A folder without the lock file proves nothing and is never taken for
// abandoned. Not copyable; REQUIRES external synchronization for one object.
class FolderOwnership {
 public:
  static constexpr const char* kLockFile = "owner.lock";

  // Creates the lock file in `folder`, a private folder this process has just made, already
  // locked when it appears under its name. Throws std::system_error when it cannot.
  explicit FolderOwnership(const std::filesystem::path& folder);
  // Releases the lock; the file goes with the folder.
  ~FolderOwnership() = default;
  FolderOwnership(const FolderOwnership&) = delete;
  FolderOwnership& operator=(const FolderOwnership&) = delete;

  // Withdraws the proof for good: the lock file goes, so that no sweep ever removes the folder,
  // whenever and however this process ends. Never throws.
  void disown() noexcept;

  // Removes, with their content, the folders "<base>/<prefix><digits>" other than `own` that are
  // this user's, are no symbolic links, and hold a lock file of this user that nobody holds.
  // Returns how many it removed. Never throws; what cannot be examined is left alone.
  static std::size_t removeAbandoned(const std::filesystem::path& base, const std::string& prefix,
                                     const std::filesystem::path& own) noexcept;

 private:
  OwnerLock lock_;
};

}  // namespace Orvane::Core
