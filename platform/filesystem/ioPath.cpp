/*
 * Wraps file-system calls so that failures come back as false instead of exceptions.
 */
#include "platform/filesystem/ioPath.h"

#include <sys/stat.h>

#include <cerrno>

namespace Orvane {

bool ioPath::create_directories() const noexcept {
  std::error_code error;
  std::filesystem::create_directories(*this, error);
  // This check overwrites the creation error, so the result depends only on whether a folder is
  // there now.
  return std::filesystem::is_directory(*this, error);
}

bool ioPath::create_private_directories() const noexcept {
  std::filesystem::path partial;
  for (const auto& part : *this) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST also comes from a plain file at the last part, so the loop alone does not prove a
  // folder.
  if (is_directory()) return true;
  errno = ENOTDIR;
  return false;
}

bool ioPath::exists() const noexcept {
  std::error_code error;
  return std::filesystem::exists(*this, error);
}

bool ioPath::is_regular_file() const noexcept {
  std::error_code error;
  return std::filesystem::is_regular_file(*this, error);
}

bool ioPath::is_directory() const noexcept {
  std::error_code error;
  return std::filesystem::is_directory(*this, error);
}

}  // namespace Orvane
