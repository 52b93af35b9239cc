/*
 * Creates folders open to their owner alone, letting mkdir itself report what already exists
 * instead of looking first. The chain maker accepts entries already there, while the single-folder
 * maker refuses them. The unique-name maker relies on that refusal and draws another number after
 * each clash.
 */
#include "platform/filesystem/PrivateFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <mutex>
#include <random>

namespace Orvane::Core {

namespace {

constexpr mode_t kPrivateFolderMode = 0700;

int RandomNumber() {
  static std::mutex s_guard;
  static std::mt19937 s_generator{std::random_device{"/dev/urandom"}()};
  std::uniform_int_distribution<int> range{0, std::numeric_limits<int>::max()};
  // Drawing a number changes the generator that all threads share, so the draw needs the lock.
  std::lock_guard lock(s_guard);
  return range(s_generator);
}

}  // namespace

void createFolderChain(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    // For "/a/b" the loop tries "/", "/a" and "/a/b"; EEXIST lets it pass the parts already there.
    if (::mkdir(partial.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
      throw std::system_error(errno, std::generic_category(),
                              "Cannot create folder " + partial.string());
    }
  }
}

bool createPrivateFolder(const std::filesystem::path& path, std::error_code& error) noexcept {
  error.clear();
  // mkdir fails on any existing entry, so a folder prepared by someone else is never adopted.
  if (::mkdir(path.c_str(), kPrivateFolderMode) != 0) {
    error.assign(errno, std::generic_category());
    return false;
  }
  // The umask may have taken bits that the owner needs.
  ::chmod(path.c_str(), kPrivateFolderMode);
  return true;
}

std::filesystem::path createUniquePrivateFolder(const std::filesystem::path& base,
                                                const std::string& prefix) {
  for (;;) {
    const auto candidate = base / (prefix + std::to_string(RandomNumber()));
    std::error_code error;
    if (createPrivateFolder(candidate, error)) return candidate;
    // Only a clash is worth another draw; any other error could come back for every number, and
    // the loop has no limit.
    if (error != std::errc::file_exists) {
      throw std::system_error(error, "Cannot create the folder " + candidate.string());
    }
  }
}

}  // namespace Orvane::Core
