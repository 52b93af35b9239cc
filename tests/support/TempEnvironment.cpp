/*
 * Points environment variables at folders of its own and undoes this at the end. The constructor
 * makes the root folder while TMPDIR still has its outer value, then sends its changes through
 * set(), which remembers what a variable held before. The destructor replays that record and then
 * deletes the root.
 */
#include "tests/support/TempEnvironment.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace Orvane::Test {
namespace {

std::filesystem::path MakePrivateFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/orvane-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  return pattern;
}

}  // namespace

TempEnvironment::TempEnvironment() : root_(MakePrivateFolder()) {
  for (const auto& folder : {tmp(), configHome(), cacheHome(), runtimeDir()}) {
    std::filesystem::create_directories(folder);
    // Sets exactly 0700, whatever the umask left on the new folder.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  }
  set("HOME", home().string());
  set("TMPDIR", tmp().string());
  set("XDG_CONFIG_HOME", configHome().string());
  set("XDG_CACHE_HOME", cacheHome().string());
  set("XDG_RUNTIME_DIR", runtimeDir().string());
}

TempEnvironment::~TempEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void TempEnvironment::set(const std::string& name, const std::optional<std::string>& value) {
  // Only the first change of a name is recorded, so after a later set("HOME", ...) the destructor
  // still restores the value from before the object existed.
  if (saved_.count(name) == 0) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
  }
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace Orvane::Test
