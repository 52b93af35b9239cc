#pragma once

#include <string>

namespace Orvane::Util {

// File-name tags of the distribution name: tag + value + "_".
std::string GetVisitorIDTag();  // "_W"
std::string GetStagingTag();    // "_STG"

// The value after the first `tag` in the distribution name up to the next "_"; empty when the tag
// or the closing "_" is missing, or when the value is not an identifier (IsIdentifier).
std::string GetTaggedValueFromFilename(const std::string& tag);
// The same over a given distribution name.
std::string GetTaggedValueFromName(const std::string& name, const std::string& tag);

}  // namespace Orvane::Util
