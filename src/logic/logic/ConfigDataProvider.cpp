/*
 * Loads both configuration texts while the object is constructed and afterwards only hands out
 * copies, so a later change to the file is not seen. Failure is signalled by an empty text alone.
 * The default text passes through the server redirection before it is stored.
 */
#include "src/logic/logic/ConfigDataProvider.h"

#include <glog/logging.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <iterator>

#include "src/logic/logic/BuiltInServers.h"
#include "src/utils/Resources.h"

namespace {

constexpr const char* kDefaultConfigResource = "IDR_DEFAULT_CFG";

// The whole file, or an empty text when it cannot be read or is too large to be a configuration.
std::string ReadConfigFile(const boost::filesystem::path& file) {
  boost::system::error_code error;
  const auto size = boost::filesystem::file_size(file, error);
  // The size is checked before the file is opened, so an oversized one is never read into memory.
  // A file of exactly the limit is accepted.
  if (error || size > ConfigDataProvider::kMaxConfigBytes) {
    return {};
  }
  std::ifstream in(file.string(), std::ios::binary);
  // If the file cannot be opened, the stream iterator is at its end at once and the text is empty.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadDefaultConfig() {
  const std::vector<char> bytes = Orvane::Util::ReadResource(kDefaultConfigResource);
  if (bytes.empty()) {
    LOG(ERROR) << "Failed to load default config";
    return {};
  }
  LOG(INFO) << "Default config loaded, size: " << bytes.size();
  return Orvane::BuiltInServers::Redirected({bytes.begin(), bytes.end()});
}

}  // namespace

ConfigDataProvider::ConfigDataProvider(const boost::filesystem::path& configFile)
    : data_(ReadConfigFile(configFile)), defaultData_(ReadDefaultConfig()) {}

std::string ConfigDataProvider::Data() const { return data_; }

std::string ConfigDataProvider::DefaultData() const { return defaultData_; }
