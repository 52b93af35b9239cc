#pragma once

#include <filesystem>
#include <string>

namespace Orvane::Test {

// A fresh private folder (0700) in `parent`, by default the system's temporary folder, removed
// with its content by the destructor. The constructor throws std::system_error when it cannot
// make one.
class ScratchFolder {
 public:
  explicit ScratchFolder(
      const std::string& prefix = "orvane-test",
      const std::filesystem::path& parent = std::filesystem::temp_directory_path());
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `content` to `relative` (bytes as given), making its folders; returns the file's path.
  std::filesystem::path write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

}  // namespace Orvane::Test
