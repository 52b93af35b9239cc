#pragma once

#include <filesystem>
#include <string>

namespace Orvane {

// A file-system path. Linux paths are byte strings; the project treats them as UTF-8.
// The file operations never throw: they report failure through their result.
class ioPath : public std::filesystem::path {
 public:
  using std::filesystem::path::path;
  ioPath() = default;
  ioPath(const std::filesystem::path& path) : std::filesystem::path(path) {}        // NOLINT
  ioPath(std::filesystem::path&& path) : std::filesystem::path(std::move(path)) {}  // NOLINT

  std::string utf8string() const { return string(); }
  ioPath parent_path() const { return std::filesystem::path::parent_path(); }
  ioPath filename() const { return std::filesystem::path::filename(); }

  // Creates this folder and its missing parents; true when the folder exists afterwards.
  bool create_directories() const noexcept;
  // Like create_directories, but each folder it makes is private to the user (0700); folders that
  // exist keep their mode. On false, errno tells why.
  bool create_private_directories() const noexcept;
  bool exists() const noexcept;
  bool is_regular_file() const noexcept;
  bool is_directory() const noexcept;
};

inline ioPath operator/(const ioPath& left, const std::filesystem::path& right) {
  return static_cast<const std::filesystem::path&>(left) / right;
}

}  // namespace Orvane
