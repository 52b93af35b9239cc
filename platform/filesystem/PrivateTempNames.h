#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Orvane {

// Hands out names of files that do not exist yet, inside a folder private to this object (0700,
// made with mkdtemp on first use in the first of the candidate folders that takes it). Nobody
// else can create, replace or link anything at such a name before its user does. The folder and
// what was left in it are removed when the object goes, by the process that made it only.
// Safe for concurrent use.
class PrivateTempNames {
 public:
  explicit PrivateTempNames(std::vector<std::filesystem::path> candidates);
  ~PrivateTempNames();
  PrivateTempNames(const PrivateTempNames&) = delete;
  PrivateTempNames& operator=(const PrivateTempNames&) = delete;

  // The process-wide instance, over $TMPDIR (when set) and then "/tmp".
  static PrivateTempNames& Process();

  // "<private folder>/<prefix><6 random letters or digits>", a name nothing exists at; no value
  // when no candidate folder takes the private folder or no free name is found.
  std::optional<std::string> next(const std::string& prefix);

 private:
  bool makeFolder();

  std::mutex mutex_;
  const std::vector<std::filesystem::path> candidates_;
  std::filesystem::path folder_;
  int ownerProcess_ = 0;
};

}  // namespace Orvane
