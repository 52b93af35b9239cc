#pragma once

#include <map>
#include <string>

namespace Orvane::Test {

// A product image as the installer takes it: a tar archive of `files` (relative path -> content,
// folders made as needed) compressed with `bzip2 -1`, so that it starts with "BZh11". Made with
// the system's tar and bzip2 in a private temporary folder. Throws std::runtime_error when a step
// fails.
std::string MakeProductImage(const std::map<std::string, std::string>& files);

}  // namespace Orvane::Test
