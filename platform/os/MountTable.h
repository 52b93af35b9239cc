#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Orvane::Core {

// One line of a mountinfo(5) table, with its octal escapes (blank, tab, line feed, backslash)
// decoded.
struct MountEntry {
  std::string mountPoint;
  std::string fileSystem;
  std::string source;
};

// The mounts of a mountinfo(5) table in its order; lines that do not parse are left out, and an
// unreadable table gives none. Never throws.
std::vector<MountEntry> ReadMountTable(const std::filesystem::path& table);

}  // namespace Orvane::Core
