#pragma once

#include <map>
#include <string>
#include <string_view>

namespace Orvane::Networking {

// Orders texts by their ASCII lower-case form, so header names match in any letter case.
struct CaseInsensitiveCompare {
  using is_transparent = void;
  bool operator()(std::string_view left, std::string_view right) const noexcept;
};

// HTTP header fields by name; names that differ only in letter case are one entry.
using Headers = std::map<std::string, std::string, CaseInsensitiveCompare>;

}  // namespace Orvane::Networking
