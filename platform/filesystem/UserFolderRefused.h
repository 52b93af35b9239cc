#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

namespace Orvane::Core {

// Why a folder of the user's own data (or a temporary folder's base) is not used; what() names the
// folder and the part at fault.
class UserFolderRefused : public std::runtime_error {
 public:
  // `error` is the system error that stopped the walk; 0 when the folder broke the rule.
  explicit UserFolderRefused(const std::string& what, int error = 0)
      : std::runtime_error(what), error_(error) {}

  // True when a part went away while it was walked (a cache cleaner): walking again may pass.
  bool passing() const { return error_ == ENOENT; }

 private:
  int error_;
};

}  // namespace Orvane::Core
