/*
 * Finds the user's cache folder by trying XDG_CACHE_HOME, then HOME, then the account's entry in
 * the user database. The helpers answer an empty path when their source is missing or not
 * absolute, which moves the search on to the next one.
 */
#include "platform/filesystem/CacheRoot.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace Orvane::Core {
namespace {

constexpr const char* kCacheFolder = ".cache";

std::filesystem::path AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return {};
  std::filesystem::path path(value);
  // A relative value would depend on the current directory, so it counts as unset.
  return path.is_absolute() ? path : std::filesystem::path();
}

std::filesystem::path AccountHome() {
  std::vector<char> buffer(16 * 1024);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with a null result when the user has no entry, so both are checked.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  std::filesystem::path home(found->pw_dir);
  return home.is_absolute() ? home : std::filesystem::path();
}

}  // namespace

ioPath GetSystemCacheRoot() { return GetSystemCacheFolder().path(); }

UserFolder GetSystemCacheFolder() {
  if (auto cache = AbsoluteVariable("XDG_CACHE_HOME"); !cache.empty()) return {cache, {}};
  // "~/.cache" is the base itself: the home above it is held to the parents' rule.
  if (auto home = AbsoluteVariable("HOME"); !home.empty()) return {home / kCacheFolder, {}};
  if (auto home = AccountHome(); !home.empty()) return {home / kCacheFolder, {}};
  throw std::runtime_error("No home folder for the cache folder");
}

}  // namespace Orvane::Core
