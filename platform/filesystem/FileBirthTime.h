#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace Orvane {

// When a file was created, as far as its file system keeps it.
struct FileBirthTime {
  bool found = false;                  // false when the file's status cannot be read
  std::optional<std::time_t> seconds;  // none when the file system keeps no creation time

  // Reads the status of path (a link is followed). Never throws.
  static FileBirthTime Read(const std::filesystem::path& path);
};

// "YYYY-MM-DD hh:mm:ss" in local time, calendar year and hours 00 to 23.
std::string FormatLocalTime(std::time_t seconds);

}  // namespace Orvane
