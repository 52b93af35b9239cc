#include "platform/filesystem/HeldFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/filesystem/UserFolderRefused.h"
#include "platform/networking/LogSafe.h"

namespace Orvane::Core {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr int kChildFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

UserFolderRefused Refused(const std::filesystem::path& folder, const std::string& why) {
  const std::string shown = LogSafeText(folder.string());
  return UserFolderRefused("Not using the folder \"" + shown + "\": \"" + shown + "\" " + why);
}

}  // namespace

HeldFolder::HeldFolder(FileDescriptor descriptor, std::filesystem::path path)
    : descriptor_(descriptor.release()), path_(std::move(path)) {}

std::shared_ptr<const HeldFolder> HeldFolder::child(const std::string& name, bool create) const {
  const std::filesystem::path shown = path_ / name;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    throw Refused(shown, "is no plain folder name");
  }
  int child = ::openat(fd(), name.c_str(), kChildFlags);
  if (child < 0 && errno == ENOENT && create) {
    const bool made = ::mkdirat(fd(), name.c_str(), kPrivateFolderMode) == 0;
    if (!made && errno != EEXIST)
      throw Refused(shown, "cannot be made: " + std::string(std::strerror(errno)));
    child = ::openat(fd(), name.c_str(), kChildFlags);
    // The umask may have taken bits that the owner needs.
    if (made && child >= 0) ::fchmod(child, kPrivateFolderMode);
  }
  if (child < 0 && errno == ENOENT) return nullptr;
  if (child < 0 && (errno == ELOOP || errno == ENOTDIR)) {
    struct stat status {};
    const bool link =
        ::fstatat(fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(status.st_mode);
    // A file in the way redirects nothing: the caller's own use of the folder fails on it.
    if (!link && !create) return nullptr;
    throw Refused(shown, link ? "is a link" : "is no folder");
  }
  if (child < 0) throw Refused(shown, "cannot be opened: " + std::string(std::strerror(errno)));
  FileDescriptor opened(child);
  struct stat status {};
  if (::fstat(child, &status) != 0 || status.st_uid != ::geteuid()) {
    throw Refused(shown, "belongs to another user");
  }
  return std::make_shared<const HeldFolder>(std::move(opened), shown);
}

}  // namespace Orvane::Core
