#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace Orvane::Core {

// Why a per-user folder is not used; what() names the folder and the part at fault.
class UserFolderRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A folder of the user's own data below one of the user's base folders (HOME, XDG_CACHE_HOME,
// XDG_CONFIG_HOME): `base() / below()`. A run started as root with the caller's environment kept
// must not read, write or remove through folders the caller controls, nor leave root's folders in
// the caller's home, so the folder is used only when `base` (a link to it is followed) and every
// folder from it down (no link followed) belong to the effective user. Copyable value; safe for
// concurrent use.
class UserFolder {
 public:
  // `base` should be absolute; `below` is relative and holds no "." or ".." part.
  UserFolder(std::filesystem::path base, std::filesystem::path below);

  const std::filesystem::path& base() const { return base_; }
  const std::filesystem::path& below() const { return below_; }
  std::filesystem::path path() const;
  // The folder `more` below this one, on the same base.
  UserFolder operator/(const std::filesystem::path& more) const;

  // True when the folder is there and fit for use; false when `create` is false and a part of it
  // is missing (or a file stands where it should be). With `create`, missing parts are made
  // private (0700). A base that does not exist is made the same way below its nearest existing
  // ancestor, when that belongs to the effective user. Nothing is ever made below a folder of
  // another user. Throws UserFolderRefused when a part is a link, no folder, another user's, or
  // cannot be opened or made; the refusal is logged as one WARNING per folder and process.
  bool open(bool create) const;
  // The same for callers that go on without the folder: a refusal reads as false. Never throws.
  bool usable(bool create) const noexcept;

 private:
  bool walk(bool create) const;

  std::filesystem::path base_;
  std::filesystem::path below_;
};

}  // namespace Orvane::Core
