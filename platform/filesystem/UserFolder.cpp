#include "platform/filesystem/UserFolder.h"

#include <glog/logging.h>

#include <mutex>
#include <set>
#include <utility>

#include "platform/filesystem/CheckedFolderWalk.h"

namespace Orvane::Core {
namespace {

namespace fs = std::filesystem;

// "/x/cache/" and "/x/cache" name one base.
fs::path Normalized(const fs::path& base) {
  fs::path normal = base.lexically_normal();
  if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
  return normal;
}

// Each refused folder is reported once: the run asks for some of them many times.
void WarnOnce(const fs::path& folder, const char* text) {
  static std::mutex s_guard;
  static std::set<fs::path> s_warned;
  {
    std::lock_guard lock(s_guard);
    if (!s_warned.insert(folder).second) return;
  }
  LOG(WARNING) << text;
}

}  // namespace

UserFolder::UserFolder(fs::path base, fs::path below)
    : base_(Normalized(base)), below_(std::move(below)) {}

fs::path UserFolder::path() const { return below_.empty() ? base_ : base_ / below_; }

UserFolder UserFolder::operator/(const fs::path& more) const { return {base_, below_ / more}; }

std::shared_ptr<const HeldFolder> UserFolder::hold(bool create) const {
  try {
    return WalkCheckedFolder(base_, below_, FolderTrust::Owned, create, path());
  } catch (const UserFolderRefused& e) {
    WarnOnce(path(), e.what());
    throw;
  }
}

std::shared_ptr<const HeldFolder> UserFolder::holdIfUsable(bool create) const noexcept {
  try {
    return hold(create);
  } catch (const std::exception&) {
    return nullptr;  // logged by hold
  }
}

}  // namespace Orvane::Core
