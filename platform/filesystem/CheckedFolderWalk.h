#pragma once

#include <filesystem>
#include <memory>

#include "platform/filesystem/HeldFolder.h"
#include "platform/filesystem/UserFolderRefused.h"

namespace Orvane::Core {

// How a folder on a checked path must stand.
enum class FolderTrust {
  // Belongs to root or the effective user, and nobody else may write it, except when it is sticky
  // or its group is its owner's own private group with no other member.
  Trusted,
  // Belongs to the effective user.
  Owned,
};

// Opens and holds the folder `base / below` after checking every folder on the way from "/":
// each one down to base's parent must be Trusted, base and every folder below it Owned. A link
// on the way is followed only when it belongs to the effective user or root; the folders it
// leads through are checked the same way, the one it leads to as the link's own place. A ".." is
// such a step too: the folder it climbs to is checked as if the path named it there. With
// `create`, missing folders are made private (0700), and only in a folder of the effective user.
// `base` is absolute; `below` is relative. `shown` names the folder in refusals.
//
// Returns nullptr when a part is missing, or a file stands in the way, and not `create`. Throws
// UserFolderRefused naming `shown` and the part at fault otherwise.
std::shared_ptr<const HeldFolder> WalkCheckedFolder(const std::filesystem::path& base,
                                                    const std::filesystem::path& below,
                                                    FolderTrust baseTrust, bool create,
                                                    const std::filesystem::path& shown);

// The same walk for a base folder alone, without `below`, not made when missing.
std::shared_ptr<const HeldFolder> WalkCheckedFolder(const std::filesystem::path& base,
                                                    FolderTrust baseTrust);

}  // namespace Orvane::Core
