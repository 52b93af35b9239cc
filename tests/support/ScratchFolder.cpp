/*
 * Creates a uniquely named folder, writes files into it on request and deletes the whole tree on
 * destruction.
 */
#include "tests/support/ScratchFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <system_error>

namespace Orvane::Test {

ScratchFolder::ScratchFolder(const std::string& prefix, const std::filesystem::path& parent) {
  std::string pattern = (parent / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  // mkdtemp() has replaced the X's in place, so `pattern` now holds the real name.
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // Takes the error instead of an exception, which must not leave a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchFolder::write(const std::string& relative,
                                           const std::string& content) const {
  const auto file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
  return file;
}

}  // namespace Orvane::Test
