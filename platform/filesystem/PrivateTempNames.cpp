/*
 * Finds unused names inside one private folder, which is made at the first request and kept for
 * later ones. A single mutex covers both making the folder and choosing a name. A name is checked
 * but not reserved, so creating the file is left to the caller.
 */
#include "platform/filesystem/PrivateTempNames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/filesystem/RandomSuffix.h"

namespace Orvane {
namespace {

constexpr const char* kFolderPattern = "orvane-XXXXXX";
constexpr int kAttempts = 100;

// lstat does not follow links, so a dangling link counts as taken, and so does a path whose status
// cannot be read.
bool NothingAt(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

std::vector<std::filesystem::path> ProcessCandidates() {
  std::vector<std::filesystem::path> candidates;
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') candidates.emplace_back(tmpdir);
  candidates.emplace_back("/tmp");
  return candidates;
}

}  // namespace

PrivateTempNames::PrivateTempNames(std::vector<std::filesystem::path> candidates)
    : candidates_(std::move(candidates)) {}

PrivateTempNames::~PrivateTempNames() {
  // A forked child leaving through exit() must not take its parent's folder away.
  if (folder_.empty() || ownerProcess_ != ::getpid()) return;
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

PrivateTempNames& PrivateTempNames::Process() {
  static PrivateTempNames names(ProcessCandidates());
  return names;
}

std::optional<std::string> PrivateTempNames::next(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (folder_.empty() && !makeFolder()) return std::nullopt;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = (folder_ / (prefix + Core::RandomSuffix())).string();
    if (NothingAt(name)) return name;
  }
  return std::nullopt;
}

bool PrivateTempNames::makeFolder() {
  for (const auto& candidate : candidates_) {
    // mkdtemp overwrites the six X characters in place, so each candidate needs its own writable
    // string.
    std::string pattern = (candidate / kFolderPattern).string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      folder_ = pattern;
      ownerProcess_ = ::getpid();
      return true;
    }
  }
  return false;
}

}  // namespace Orvane
