#include "src/install/linux/InstallEnvironmentFiles.h"

#include <fmt/format.h>
#include <glog/logging.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/filesystem/FileDescriptor.h"
#include "platform/filesystem/HeldFolderEntries.h"
#include "platform/filesystem/OwnerLock.h"
#include "platform/filesystem/UserFolder.h"
#include "platform/os/PreferencePlists.h"
#include "src/install/IInstallerExecutor.h"

namespace Orvane {

namespace {

constexpr const char* kInstallEnvName = "install_env";
constexpr const char* kDefaultOrganization = "";
// The kernel's upper bound of process ids on 64-bit machines.
constexpr pid_t kLargestPid = 4194304;

// "com.orvane.install_env.": the start of every install environment file name, which goes on with
// the owner's process id.
std::string InstallEnvStart() {
  return Util::GetOrganizationPlistPrefix(kDefaultOrganization) + kInstallEnvName + ".";
}

// A name no other runner, of this process or another, uses at the same time.
std::string InstallEnvName(const std::string& name) {
  static std::atomic<unsigned> serial{0};
  return fmt::format("{}.{}.{}.{}", kInstallEnvName, ::getpid(), ++serial, name);
}

// The process id in an install environment file name, or 0 when it is not one.
pid_t OwnerOf(const std::string& fileName) {
  const std::string start = InstallEnvStart();
  if (!fileName.starts_with(start)) return 0;
  const auto end = fileName.find('.', start.size());
  if (end == std::string::npos || end == start.size()) return 0;
  pid_t pid = 0;
  for (auto at = start.size(); at < end; ++at) {
    if (fileName[at] < '0' || fileName[at] > '9' || pid > kLargestPid) return 0;
    pid = pid * 10 + (fileName[at] - '0');
  }
  return pid;
}

// "com.orvane.install_env.<pid>.lock": the lock an installer holds, from its first runner to its
// end, over the install environment files named after its process id.
std::string OwnerLockName(pid_t pid) { return InstallEnvStart() + std::to_string(pid) + ".lock"; }

// Decides, per owner, whether the files of installer processes that ended may go: only when the
// owner's lock file is there and nobody holds it. The process id alone proves nothing: it may be
// reused, or belong to another process namespace. The locks taken stay held while this lives, so
// that another sweep leaves those files to this one.
class EndedOwners {
 public:
  explicit EndedOwners(const Core::HeldFolder& folder) : folder_(folder) {}

  bool operator()(pid_t owner) {
    if (owner == ::getpid()) return false;
    auto found = taken_.find(owner);
    if (found == taken_.end()) {
      const int lock = Core::OwnerLock::takeAbandoned(folder_.fd(), OwnerLockName(owner).c_str());
      found = taken_.emplace(owner, std::make_unique<Core::FileDescriptor>(lock)).first;
    }
    return found->second->valid();
  }

 private:
  const Core::HeldFolder& folder_;
  std::map<pid_t, std::unique_ptr<Core::FileDescriptor>> taken_;
};

// Removes the install environment files, owner locks included, whose owner `shouldRemove` names.
// Never throws: it runs on the sweep's thread and at exit.
template <typename Predicate>
void RemoveInstallEnvFiles(const Core::HeldFolder& folder, Predicate& shouldRemove) noexcept {
  try {
    for (const auto& name : Core::ListEntries(folder)) {
      const pid_t owner = OwnerOf(name);
      if (owner > 0 && shouldRemove(owner)) ::unlinkat(folder.fd(), name.c_str(), 0);
    }
  } catch (...) {
    // A folder that cannot be read: nothing to remove.
  }
}

// The plist folders this process put files in, each with its owner lock there (none when it
// could not be made). At exit, this process's own files of runners that were never destroyed, and
// its owner locks, go from each.
class OwnInstallEnvironments {
 public:
  OwnInstallEnvironments() = default;
  ~OwnInstallEnvironments() {
    auto own = [self = ::getpid()](pid_t owner) { return owner == self; };
    for (const auto& [path, place] : places_) RemoveInstallEnvFiles(*place.folder, own);
  }
  OwnInstallEnvironments(const OwnInstallEnvironments&) = delete;
  OwnInstallEnvironments& operator=(const OwnInstallEnvironments&) = delete;

  // Takes this process's owner lock in the plist folder, once per folder held (again once a
  // removed folder is made anew), before a file of its own appears there. A lock that cannot be
  // made leaves the files to the removal at exit only.
  void holdOwnerLock() {
    std::lock_guard lock(guard_);
    try {
      const auto folder = Util::HoldPlistFolder(true);
      Place& place = places_[folder->path()];
      if (place.folder == folder) return;
      place = Place{folder, nullptr};
      place.lock = std::make_unique<Core::OwnerLock>(folder->fd(), OwnerLockName(::getpid()));
    } catch (const Core::UserFolderRefused&) {
      // Logged where it was refused: no file of this process goes there either.
    } catch (const std::exception& e) {
      LOG(WARNING) << "The install environment carries no owner lock: " << e.what();
    }
  }

 private:
  struct Place {
    std::shared_ptr<const Core::HeldFolder> folder;
    std::unique_ptr<Core::OwnerLock> lock;
  };

  std::mutex guard_;
  std::map<std::filesystem::path, Place> places_;
};

}  // namespace

std::unique_ptr<Util::PlistDictionary> CreateInstallEnvPlist(const std::string& name) {
  static OwnInstallEnvironments s_own;
  s_own.holdOwnerLock();
  return Util::CreateOrganizationPlistDictionary(InstallEnvName(name), kDefaultOrganization);
}

void RemoveEndedInstallEnvironments() noexcept {
  std::shared_ptr<const Core::HeldFolder> folder;
  try {
    folder = Util::HoldPlistFolder(false);
  } catch (...) {
    return;  // no home folder, or a plist folder that is not the user's (logged)
  }
  if (!folder) return;
  EndedOwners ended(*folder);
  RemoveInstallEnvFiles(*folder, ended);
}

}  // namespace Orvane
