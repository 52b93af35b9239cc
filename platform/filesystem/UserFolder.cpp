#include "platform/filesystem/UserFolder.h"

#include <glog/logging.h>

#include <mutex>
#include <set>
#include <string>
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

// A cache cleaner racing the walk this often in a row is no passing race.
constexpr int kWalkAttempts = 8;

// Each refusal is reported once: the run asks for some folders many times. A later, different
// refusal of the same folder is news.
void WarnOnce(const std::string& text) {
  static std::mutex s_guard;
  static std::set<std::string> s_warned;
  {
    std::lock_guard lock(s_guard);
    if (!s_warned.insert(text).second) return;
  }
  LOG(WARNING) << text;
}

}  // namespace

UserFolder::UserFolder(fs::path base, fs::path below)
    : base_(Normalized(base)), below_(std::move(below)) {}

fs::path UserFolder::path() const { return below_.empty() ? base_ : base_ / below_; }

UserFolder UserFolder::operator/(const fs::path& more) const { return {base_, below_ / more}; }

std::shared_ptr<const HeldFolder> UserFolder::hold(bool create) const {
  for (int attempt = 1;; ++attempt) {
    const bool last = attempt == kWalkAttempts;
    try {
      auto held = WalkCheckedFolder(base_, below_, FolderTrust::Owned, create, path());
      // Removed right after the walk reached it: its name may still lead to the dying folder.
      if (!held || !held->isGone() || last) return held;
    } catch (const UserFolderRefused& e) {
      if (e.passing() && !last) continue;
      WarnOnce(e.what());
      throw;
    }
  }
}

}  // namespace Orvane::Core
