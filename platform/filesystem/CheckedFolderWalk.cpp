#include "platform/filesystem/CheckedFolderWalk.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/networking/LogSafe.h"

namespace Orvane::Core {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kPrivateFolderMode = 0700;
// As the kernel's own bound on links followed in one lookup.
constexpr int kMaxLinks = 40;
constexpr int kPathFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t kMaxAccountEntry = 1024 * 1024;

std::string Describe(int error) { return std::strerror(error); }

// Whether an account other than `owner` has `group` as its primary group: it belongs to the group
// without being listed among its members. An account list that cannot be read counts as one.
bool IsAnotherAccountsPrimaryGroup(uid_t owner, gid_t group) {
  // The account list is read through one cursor per process.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  ::setpwent();
  std::vector<char> buffer(16 * 1024);
  passwd entry{};
  passwd* found = nullptr;
  bool shared = false;
  for (;;) {
    const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
    if (error == ENOENT) break;
    if (error == ERANGE && buffer.size() < kMaxAccountEntry) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || (found->pw_gid == group && found->pw_uid != owner)) {
      shared = true;
      break;
    }
  }
  ::endpwent();
  return shared;
}

// Debian's user private groups: a group named after its owner, with no other member, is the
// owner's alone even when it may write.
bool IsOwnersPrivateGroup(uid_t owner, gid_t group) {
  std::vector<char> buffer(16 * 1024);
  passwd user{};
  passwd* foundUser = nullptr;
  if (::getpwuid_r(owner, &user, buffer.data(), buffer.size(), &foundUser) != 0 ||
      foundUser == nullptr || user.pw_gid != group) {
    return false;
  }
  const std::string name = user.pw_name;
  std::vector<char> groupBuffer(64 * 1024);
  struct group entry {};
  struct group* foundGroup = nullptr;
  if (::getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0 ||
      foundGroup == nullptr || name != entry.gr_name) {
    return false;
  }
  for (char** member = entry.gr_mem; *member != nullptr; ++member) {
    if (name != *member) return false;
  }
  return !IsAnotherAccountsPrimaryGroup(owner, group);
}

// Why `status` fails `trust`; empty when it passes.
std::string Fault(const struct stat& status, FolderTrust trust) {
  const uid_t self = ::geteuid();
  if (status.st_uid != self && (trust == FolderTrust::Owned || status.st_uid != 0)) {
    return "belongs to another user";
  }
  if (trust == FolderTrust::Owned || (status.st_mode & S_ISVTX) != 0) return {};
  const bool othersWrite = (status.st_mode & S_IWOTH) != 0;
  const bool groupWrites =
      (status.st_mode & S_IWGRP) != 0 && !IsOwnersPrivateGroup(status.st_uid, status.st_gid);
  if (othersWrite || groupWrites) return "is writable by other users";
  return {};
}

struct Step {
  std::string name;
  FolderTrust trust;
};

// The walk down from "/": a stack of the folders reached, each open as O_PATH and checked.
class Walk {
 public:
  Walk(const fs::path& shown, bool create) : shown_(shown), create_(create) {}

  UserFolderRefused refused(const fs::path& part, const std::string& why, int error = 0) const {
    return UserFolderRefused("Not using the folder \"" + LogSafeText(shown_.string()) + "\": \"" +
                                 LogSafeText(part.string()) + "\" " + why,
                             error);
  }

  // A step that the system refused with `error`; see UserFolderRefused::passing.
  UserFolderRefused failed(const fs::path& part, const std::string& step, int error) const {
    return refused(part, step + ": " + Describe(error), error);
  }

  // Queues the parts of `path` ahead of the rest: the folder it names gets `trust`, the folders
  // above it the parents' rule. A trailing "/" or "." names no folder of its own.
  void push(const fs::path& path, FolderTrust trust) {
    std::vector<Step> parts;
    for (const auto& part : path.relative_path()) {
      if (!part.empty() && part != ".") parts.push_back({part.string(), trust});
    }
    for (std::size_t at = 0; at + 1 < parts.size(); ++at) parts[at].trust = FolderTrust::Trusted;
    rest_.insert(rest_.begin(), parts.begin(), parts.end());
  }

  void queueBelow(const fs::path& below) {
    for (const auto& part : below) {
      if (part.has_root_path() || part == "..") throw refused(part, "is no plain folder name");
      rest_.push_back({part.string(), FolderTrust::Owned});
    }
  }

  void start() {
    FileDescriptor root(::open("/", kPathFlags));
    if (!root.valid()) throw failed("/", "cannot be opened", errno);
    check(root.get(), "/", FolderTrust::Trusted);
    folders_.emplace_back(root.release(), "/");
  }

  // False when a part is missing (or a file stands there) and nothing may be made.
  bool run() {
    while (!rest_.empty()) {
      const Step step = rest_.front();
      rest_.pop_front();
      if (step.name.empty() || step.name == ".") continue;
      if (step.name == "..") {
        climb(step);
        continue;
      }
      if (!enter(step)) return false;
    }
    return true;
  }

  std::shared_ptr<const HeldFolder> hold(FolderTrust last) const {
    check(top(), place(), last);
    FileDescriptor held(::openat(top(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!held.valid()) throw failed(place(), "cannot be opened", errno);
    return std::make_shared<const HeldFolder>(std::move(held), shown_);
  }

 private:
  struct Reached {
    Reached(int fd, fs::path at) : descriptor(fd), path(std::move(at)) {}
    FileDescriptor descriptor;
    fs::path path;
  };

  int top() const { return folders_.back().descriptor.get(); }
  const fs::path& place() const { return folders_.back().path; }

  void check(int fd, const fs::path& part, FolderTrust trust) const {
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw failed(part, "cannot be examined", errno);
    if (!S_ISDIR(status.st_mode)) throw refused(part, "is no folder");
    if (const std::string fault = Fault(status, trust); !fault.empty()) throw refused(part, fault);
  }

  bool enter(const Step& step) {
    const fs::path part = place() / step.name;
    struct stat status {};
    if (::fstatat(top(), step.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) throw failed(part, "cannot be examined", errno);
      if (!create_) return false;
      make(step, part);
      return true;
    }
    if (S_ISLNK(status.st_mode)) {
      follow(step, part, status);
      return true;
    }
    if (!S_ISDIR(status.st_mode)) {
      // A file in the way redirects nothing: the caller's own use of the folder fails on it.
      if (!create_) return false;
      throw refused(part, "is no folder");
    }
    FileDescriptor child(::openat(top(), step.name.c_str(), kPathFlags));
    if (!child.valid()) throw failed(part, "cannot be opened", errno);
    check(child.get(), part, step.trust);
    folders_.emplace_back(child.release(), part);
    return true;
  }

  // The folder a ".." reaches stands where the ".." stands (on the way to a link's place, or that
  // place itself), not where the walk passed it on the way down, so it is checked again by the
  // rule of its new place.
  void climb(const Step& step) {
    if (folders_.size() > 1) folders_.pop_back();
    check(top(), place(), step.trust);
  }

  void follow(const Step& step, const fs::path& part, const struct stat& link) {
    if (link.st_uid != ::geteuid() && link.st_uid != 0)
      throw refused(part, "is a link of another user");
    if (++links_ > kMaxLinks) throw refused(part, "leads through too many links");
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(top(), step.name.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
      throw refused(part, "cannot be read as a link");
    }
    target.resize(static_cast<std::size_t>(length));
    const fs::path leadsTo(target);
    if (leadsTo.is_absolute()) folders_.erase(folders_.begin() + 1, folders_.end());
    push(leadsTo, step.trust);
  }

  // Makes the missing folder `step` private; only in a folder of the effective user, so nothing
  // is ever made below a folder of another user.
  void make(const Step& step, const fs::path& part) {
    check(top(), place(), FolderTrust::Owned);
    if (::mkdirat(top(), step.name.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
      throw failed(part, "cannot be made", errno);
    }
    FileDescriptor child(
        ::openat(top(), step.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child.valid()) throw failed(part, "cannot be opened", errno);
    check(child.get(), part, FolderTrust::Owned);
    // The umask may have taken bits that the owner needs.
    ::fchmod(child.get(), kPrivateFolderMode);
    folders_.emplace_back(child.release(), part);
  }

  const fs::path& shown_;
  const bool create_;
  std::vector<Reached> folders_;
  std::deque<Step> rest_;
  int links_ = 0;
};

}  // namespace

std::shared_ptr<const HeldFolder> WalkCheckedFolder(const fs::path& base, const fs::path& below,
                                                    FolderTrust baseTrust, bool create,
                                                    const fs::path& shown) {
  Walk walk(shown, create);
  if (!base.is_absolute()) throw walk.refused(base, "is no absolute path");
  walk.start();
  walk.queueBelow(below);
  walk.push(base, baseTrust);
  if (!walk.run()) return nullptr;
  return walk.hold(below.empty() ? baseTrust : FolderTrust::Owned);
}

std::shared_ptr<const HeldFolder> WalkCheckedFolder(const fs::path& base, FolderTrust baseTrust) {
  return WalkCheckedFolder(base, {}, baseTrust, false, base);
}

}  // namespace Orvane::Core
