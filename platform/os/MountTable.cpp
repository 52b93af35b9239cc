/*
 * Splits each mountinfo line at blanks before decoding its fields, so an escaped blank in a mount
 * point cannot break it in two.
 */
#include "platform/os/MountTable.h"

#include <fstream>
#include <sstream>

namespace Orvane::Core {
namespace {

// mountinfo escapes blank, tab, line feed and backslash as three octal digits.
bool IsOctalEscape(const std::string& text, std::size_t at) {
  if (text[at] != '\\' || at + 3 >= text.size()) return false;
  for (std::size_t i = at + 1; i <= at + 3; ++i) {
    if (text[i] < '0' || text[i] > '7') return false;
  }
  return true;
}

std::string DecodeOctal(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsOctalEscape(text, i)) {
      // For "\040" the digits 040, read in base 8, give 32, a blank; adding 3 here and 1 in the
      // loop steps past all four characters.
      out += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<MountEntry> ReadMountTable(const std::filesystem::path& table) {
  std::vector<MountEntry> mounts;
  std::ifstream in(table);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> before;
    std::string field;
    while (fields >> field && field != "-") before.push_back(field);
    std::string fileSystem, source;
    // A line without the lone "-" has used up its fields by now, so these reads fail and it is
    // skipped.
    if (before.size() < 5 || !(fields >> fileSystem >> source)) continue;
    mounts.push_back({DecodeOctal(before[4]), DecodeOctal(fileSystem), DecodeOctal(source)});
  }
  return mounts;
}

}  // namespace Orvane::Core
