#include "platform/filesystem/ioPath.h"

namespace Orvane {

bool ioPath::create_directories() const noexcept {
  std::error_code error;
  std::filesystem::create_directories(*this, error);
  return std::filesystem::is_directory(*this, error);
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
