#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace Orvane {

// Kinds of configuration findings.
enum class ValidationErrors : int {
  MISSING_TAG = 1,     // "data" or a required section is missing
  INVALID_FIELD = 2,   // a required value is missing, or a value has the wrong type
  CONFIG_CHANGED = 3,  // the downloaded "data" differs from the built-in default's
};

struct ValidationErrorInfo {
  std::string tag;                 // the section of an INVALID_FIELD finding
  std::vector<std::string> names;  // the missing or invalid names
};

using ValidationErrorsMap = std::unordered_map<ValidationErrors, ValidationErrorInfo>;

}  // namespace Orvane
