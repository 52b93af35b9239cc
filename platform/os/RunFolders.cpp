#include "platform/os/RunFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <optional>
#include <utility>

#include "platform/filesystem/CheckedFolderWalk.h"
#include "platform/networking/LogSafe.h"

namespace Orvane::Core {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTempVariable = "TMPDIR";
// In the order boost::filesystem and the standard library look them up.
constexpr std::array<const char*, 4> kTempVariables = {kTempVariable, "TMP", "TEMP", "TEMPDIR"};
constexpr const char* kRuntimeVariable = "XDG_RUNTIME_DIR";
constexpr const char* kRuntimePrefix = "orvane-runtime-";
constexpr mode_t kPrivateMode = 0700;

std::string Quoted(const fs::path& path) { return "\"" + LogSafeText(path.string()) + "\""; }

// Why `folder` may not serve the run as a temporary folder; empty when it may.
std::string Refusal(const std::string& folder) {
  try {
    if (WalkCheckedFolder(folder, FolderTrust::Trusted) != nullptr) return {};
    return "Not using the folder " + Quoted(folder) + ": it is missing or no folder";
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Why `folder` may not serve the run as its runtime folder; empty when it may. Fixed names (the
// single-instance lock, Qt's own files) go there, so it must be the user's own and private, as a
// runtime folder is: in a folder others may write, anyone could take those names first.
std::string RuntimeRefusal(const std::string& folder) {
  try {
    const auto held = WalkCheckedFolder(folder, FolderTrust::Owned);
    if (held == nullptr) {
      return "Not using the folder " + Quoted(folder) + ": it is missing or no folder";
    }
    struct stat status {};
    if (::fstat(held->fd(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
      return {};
    }
    return "Not using the folder " + Quoted(folder) + ": it is not private to its owner";
  } catch (const std::exception& e) {
    return e.what();
  }
}

std::optional<std::string> SettleTemp(const fs::path& systemTemp) {
  for (const char* name : kTempVariables) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    const std::string refusal = Refusal(value);
    if (refusal.empty()) return std::nullopt;
    // TMPDIR comes first for every reader, whichever variable was refused.
    ::setenv(kTempVariable, systemTemp.c_str(), 1);
    return refusal + " (" + name + "); the run's temporary files go to " + Quoted(systemTemp);
  }
  return std::nullopt;
}

// The effective user's own runtime folder in `systemTemp`; empty when it cannot be made, or what
// stands at its name is not the user's private folder (left there by someone else, say).
fs::path OwnRuntimeFolder(const fs::path& systemTemp) {
  const fs::path folder = systemTemp / (kRuntimePrefix + std::to_string(::geteuid()));
  if (::mkdir(folder.c_str(), kPrivateMode) != 0 && errno != EEXIST) return {};
  try {
    const auto held = WalkCheckedFolder(folder, FolderTrust::Owned);
    struct stat status {};
    if (held == nullptr || ::fstat(held->fd(), &status) != 0 ||
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
      return {};
    }
    // The umask may have taken bits that the owner needs.
    ::fchmod(held->fd(), kPrivateMode);
    return folder;
  } catch (const UserFolderRefused&) {
    return {};
  }
}

std::optional<std::string> SettleRuntime(const fs::path& systemTemp) {
  const char* value = std::getenv(kRuntimeVariable);
  if (value == nullptr) return std::nullopt;
  const std::string refusal = RuntimeRefusal(value);
  if (refusal.empty()) return std::nullopt;
  const std::string refused = refusal + " (" + kRuntimeVariable + "); ";
  const fs::path own = OwnRuntimeFolder(systemTemp);
  if (own.empty()) {
    ::unsetenv(kRuntimeVariable);
    return refused + "the run has no runtime folder of its own";
  }
  ::setenv(kRuntimeVariable, own.c_str(), 1);
  return refused + "the run's runtime folder is " + Quoted(own);
}

}  // namespace

std::vector<std::string> SettleRunFolders(const fs::path& systemTemp) {
  std::vector<std::string> refused;
  if (auto line = SettleTemp(systemTemp)) refused.push_back(std::move(*line));
  if (auto line = SettleRuntime(systemTemp)) refused.push_back(std::move(*line));
  return refused;
}

}  // namespace Orvane::Core
