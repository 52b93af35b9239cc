#include "src/utils/Resources.h"

#include <glog/logging.h>

#include <array>
#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <string_view>

#include "platform/os/AppLocations.h"

namespace Orvane::Util {

namespace {

struct ResourceId {
  std::string_view id;
  std::string_view file;
};

constexpr std::array<ResourceId, 1> kResourceIds = {{{"IDR_DEFAULT_CFG", "default.json"}}};

// Resources are small files of the program's own; anything larger is not one of them.
constexpr std::streamoff kMaxResourceBytes = 16 * 1024 * 1024;

std::vector<char> ReadWholeFile(const boost::filesystem::path& file) {
  boost::system::error_code ec;
  std::ifstream in;
  // A folder opens as a stream too, with a size that means nothing.
  if (boost::filesystem::is_regular_file(file, ec)) in.open(file.string(), std::ios::binary);
  if (!in.is_open()) {
    LOG(ERROR) << "Failed to open file : " << file.string();
    return {};
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) {
    LOG(ERROR) << "Failed to get file size: " << file.string();
    return {};
  }
  in.seekg(0, std::ios::beg);
  std::vector<char> content;
  if (size <= kMaxResourceBytes) content.resize(static_cast<std::size_t>(size));
  if (size > kMaxResourceBytes || !in.read(content.data(), size)) {
    LOG(ERROR) << "Failed to read file: " << file.string();
    return {};
  }
  return content;
}

}  // namespace

std::string GetResourcesPath() { return Core::AppLocations::ResourcesFolder().utf8string(); }

std::vector<char> ReadResourceFrom(const boost::filesystem::path& folder, const std::string& id) {
  for (const auto& entry : kResourceIds) {
    if (entry.id == id) return ReadWholeFile(folder / std::string(entry.file));
  }
  // No file name: the folder itself, which no resource is.
  return ReadWholeFile(folder);
}

std::vector<char> ReadResource(const std::string& id) {
  return ReadResourceFrom(GetResourcesPath(), id);
}

}  // namespace Orvane::Util
