#include "src/utils/TempDir.h"

#include <glog/logging.h>

#include <boost/filesystem/operations.hpp>
#include <boost/system/system_error.hpp>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>

#include "platform/base/Identifier.h"
#include "platform/filesystem/CheckedFolderWalk.h"
#include "platform/filesystem/FolderOwnership.h"
#include "platform/filesystem/PrivateFolder.h"

namespace Orvane::Util {

namespace {

const char* const kTempPrefix = "WebInstaller-";

// The process's temporary folder and the random source of its names, guarded by one mutex.
struct TempState {
  std::mutex guard;
  boost::filesystem::path path;
  // Held for the life of the process: it tells later installers that the folder is in use.
  std::unique_ptr<Core::FolderOwnership> ownership;
  std::random_device device{"/dev/urandom"};
  std::mt19937 generator{device()};
  std::uniform_int_distribution<int> range{0, std::numeric_limits<int>::max()};

  std::string draw() { return std::to_string(range(generator)); }
};

TempState& Temp() {
  static TempState s_state;
  return s_state;
}

}  // namespace

const boost::filesystem::path& GetTempDir() {
  TempState& temp = Temp();
  std::lock_guard lock(temp.guard);
  if (!temp.path.empty()) return temp.path;
  const auto base = boost::filesystem::temp_directory_path();
  std::filesystem::path folder;
  try {
    folder = Core::createUniquePrivateFolder(base.string(), kTempPrefix);
  } catch (const std::system_error& e) {
    throw boost::filesystem::filesystem_error(
        "Cannot create the temporary folder", base,
        boost::system::error_code(e.code().value(), boost::system::system_category()));
  }
  try {
    temp.ownership = std::make_unique<Core::FolderOwnership>(folder);
  } catch (const std::system_error& e) {
    // The run goes on; only a sweep after a crash will not recognise the folder as abandoned.
    LOG(WARNING) << "The temporary folder carries no owner lock: " << e.what();
  }
  temp.path = folder.string();
  return temp.path;
}

boost::filesystem::path CreateTempPath(const boost::filesystem::path& dir,
                                       const boost::filesystem::path& extension,
                                       const std::string& suffix) {
  std::string safeSuffix = suffix;
  if (!suffix.empty() && !IsIdentifier(suffix)) {
    LOG(WARNING) << "Temporary file name part is not an identifier; left out";
    safeSuffix.clear();
  }
  TempState& temp = Temp();
  std::lock_guard lock(temp.guard);
  for (;;) {
    auto candidate = dir / (temp.draw() + safeSuffix);
    candidate.replace_extension(extension);
    // Only an entry that is there is skipped: when the folder cannot be examined (a link loop, a
    // name too long) every draw would fail alike, and the caller's own write reports why.
    boost::system::error_code ec;
    if (!boost::filesystem::exists(boost::filesystem::symlink_status(candidate, ec))) {
      return candidate;
    }
  }
}

void CleanupTempDir() {
  TempState& temp = Temp();
  std::lock_guard lock(temp.guard);
  if (temp.path.empty()) return;
  // Runs after logging has shut down: a failure is not reported.
  boost::system::error_code ignored;
  boost::filesystem::remove_all(temp.path, ignored);
}

void KeepTempDir() {
  TempState& temp = Temp();
  std::lock_guard lock(temp.guard);
  if (temp.ownership) temp.ownership->disown();
}

void RemoveAbandonedTempDirs() {
  TempState& temp = Temp();
  std::filesystem::path own;
  {
    std::lock_guard lock(temp.guard);
    own = temp.path.string();
  }
  boost::system::error_code error;
  const auto base = boost::filesystem::temp_directory_path(error);
  if (error) return;
  try {
    // What is removed there goes by path: only in a folder that nobody else can re-point.
    Core::WalkCheckedFolder(base.string(), Core::FolderTrust::Trusted);
  } catch (const Core::UserFolderRefused& e) {
    LOG(WARNING) << "No sweep of abandoned temporary folders: " << e.what();
    return;
  }
  const std::size_t removed =
      Core::FolderOwnership::removeAbandoned(base.string(), kTempPrefix, own);
  if (removed > 0) {
    LOG(INFO) << "Removed " << removed << " temporary folder(s) of installers no longer running";
  }
}

}  // namespace Orvane::Util
