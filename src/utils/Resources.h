#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

namespace Orvane::Util {

// The program's resources folder (default.json, licence texts, scripts).
std::string GetResourcesPath();
// The whole content of the resource named by `id` ("IDR_DEFAULT_CFG": default.json); empty on any
// error (logged).
std::vector<char> ReadResource(const std::string& id);
std::vector<char> ReadResourceFrom(const boost::filesystem::path& folder, const std::string& id);

}  // namespace Orvane::Util
