#pragma once

#include <stdexcept>

namespace Orvane::Core {

// Why a folder of the user's own data (or a temporary folder's base) is not used; what() names the
// folder and the part at fault.
class UserFolderRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace Orvane::Core
