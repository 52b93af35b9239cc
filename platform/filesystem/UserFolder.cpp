#include "platform/filesystem/UserFolder.h"

#include <fcntl.h>
#include <glog/logging.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "platform/filesystem/FileDescriptor.h"
#include "platform/networking/LogSafe.h"

namespace Orvane::Core {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kPrivateFolderMode = 0700;
constexpr int kChildFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string Describe(int error) { return std::strerror(error); }

// "/x/cache/" and "/x/cache" name one base; its last part must be a name for the walk up.
fs::path Normalized(const fs::path& base) {
  fs::path normal = base.lexically_normal();
  if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
  return normal;
}

// Where the walk starts: `base` when it is there, else its nearest existing ancestor, with the
// path from there down to the folder.
std::pair<fs::path, fs::path> ExistingStart(fs::path start, fs::path rest) {
  struct stat status {};
  while (::stat(start.c_str(), &status) != 0 && errno == ENOENT && start.has_relative_path()) {
    rest = start.filename() / rest;
    start = start.parent_path();
  }
  return {std::move(start), std::move(rest)};
}

class Walk {
 public:
  explicit Walk(const fs::path& folder) : folder_(folder) {}

  UserFolderRefused refused(const fs::path& part, const std::string& why) const {
    return UserFolderRefused("Not using the folder \"" + LogSafeText(folder_.string()) + "\": \"" +
                             LogSafeText(part.string()) + "\" " + why);
  }

  void checkOwned(int fd, const fs::path& part) const {
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw refused(part, "cannot be examined: " + Describe(errno));
    if (status.st_uid != ::geteuid()) throw refused(part, "belongs to another user");
  }

  // The folder `name` in `parent`, made when missing and `create`; -1 when missing otherwise.
  int openChild(int parent, const fs::path& name, const fs::path& shown, bool create) const {
    int child = ::openat(parent, name.c_str(), kChildFlags);
    if (child < 0 && errno == ENOENT && create) {
      const bool made = ::mkdirat(parent, name.c_str(), kPrivateFolderMode) == 0;
      if (!made && errno != EEXIST) throw refused(shown, "cannot be made: " + Describe(errno));
      child = ::openat(parent, name.c_str(), kChildFlags);
      // The umask may have taken bits that the owner needs.
      if (made && child >= 0) ::fchmod(child, kPrivateFolderMode);
    }
    if (child < 0 && errno == ENOENT && !create) return -1;
    if (child < 0 && (errno == ELOOP || errno == ENOTDIR)) {
      struct stat status {};
      const bool link = ::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                        S_ISLNK(status.st_mode);
      // A file in the way redirects nothing: the caller's own use of the folder fails on it.
      if (!link && !create) return -1;
      throw refused(shown, link ? "is a link" : "is no folder");
    }
    if (child < 0) throw refused(shown, "cannot be opened: " + Describe(errno));
    return child;
  }

 private:
  const fs::path& folder_;
};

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

bool UserFolder::open(bool create) const {
  try {
    return walk(create);
  } catch (const UserFolderRefused& e) {
    WarnOnce(path(), e.what());
    throw;
  }
}

bool UserFolder::walk(bool create) const {
  const fs::path folder = path();
  const Walk walk(folder);
  const auto [start, rest] = ExistingStart(base_, below_);
  FileDescriptor current(::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) throw walk.refused(start, "cannot be opened: " + Describe(errno));
  walk.checkOwned(current.get(), start);
  fs::path reached = start;
  for (const auto& part : rest) {
    if (part.empty()) continue;
    if (part == "." || part == ".." || part.has_root_path()) {
      throw walk.refused(part, "is no plain folder name");
    }
    reached /= part;
    current.reset(walk.openChild(current.get(), part, reached, create));
    if (!current.valid()) return false;
    walk.checkOwned(current.get(), reached);
  }
  return true;
}

bool UserFolder::usable(bool create) const noexcept {
  try {
    return open(create);
  } catch (const std::exception&) {
    return false;  // logged by open
  }
}

}  // namespace Orvane::Core
