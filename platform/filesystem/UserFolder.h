#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/filesystem/HeldFolder.h"
#include "platform/filesystem/UserFolderRefused.h"

namespace Orvane::Core {

// A folder of the user's own data below a base (XDG_CACHE_HOME or ~/.cache, XDG_CONFIG_HOME or
// ~/.config): `base() / below()`. A run started as root with the caller's environment kept
// must not read, write or remove through folders the caller controls, nor leave root's folders in
// the caller's home. So the folder is used only when every folder above the base belongs to root
// or the effective user and nobody else may write it (sticky folders and a user's private group
// excepted), the base and every folder below it belong to the effective user, and every link on
// the way belongs to the effective user (or root) and leads to folders that pass the same rule.
// Once checked, the folder is held open and used only relative to its descriptor. Copyable value;
// safe for concurrent use.
class UserFolder {
 public:
  // `base` should be absolute; `below` is relative and holds no "." or ".." part.
  UserFolder(std::filesystem::path base, std::filesystem::path below);

  const std::filesystem::path& base() const { return base_; }
  const std::filesystem::path& below() const { return below_; }
  std::filesystem::path path() const;
  // The folder `more` below this one, on the same base.
  UserFolder operator/(const std::filesystem::path& more) const;

  // Checks the folder and holds it open. nullptr when `create` is false and a part of it is
  // missing (or a file stands where it should be). With `create`, missing parts are made private
  // (0700), and only in folders of the effective user. A part removed while it is walked, or a
  // folder removed as it is reached (a cache cleaner), is walked again, a few times at most.
  // Throws UserFolderRefused when the rule above refuses a part, or it cannot be opened or made;
  // the refusal is logged as one WARNING per cause (its text) and process.
  std::shared_ptr<const HeldFolder> hold(bool create) const;

 private:
  std::filesystem::path base_;
  std::filesystem::path below_;
};

}  // namespace Orvane::Core
