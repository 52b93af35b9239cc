#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace Orvane::Test {

// A private temporary folder (0700) that stands in for the user's environment while the object
// lives: HOME, TMPDIR, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR point at folders inside
// it ("home", "tmp", "home/.config", "home/.cache", "run"). The destructor puts the variables back
// as they were and removes the folder. Setting the environment is not thread-safe: create and
// destroy it while no other thread of the test runs.
class TempEnvironment {
 public:
  TempEnvironment();
  ~TempEnvironment();
  TempEnvironment(const TempEnvironment&) = delete;
  TempEnvironment& operator=(const TempEnvironment&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path tmp() const { return root_ / "tmp"; }
  std::filesystem::path configHome() const { return home() / ".config"; }
  std::filesystem::path cacheHome() const { return home() / ".cache"; }
  std::filesystem::path runtimeDir() const { return root_ / "run"; }

  // Sets (or, with no value, unsets) one more variable for the object's life.
  void set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace Orvane::Test
