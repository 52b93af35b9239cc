#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

#include "src/logic/logic/DownloadItem.h"
#include "src/logic/logic/IConfigDataProvider.h"

// Reads, once at construction, the configuration file at a path and the built-in default
// configuration of the resources folder. A file that cannot be read, or that is larger than the
// parser accepts, leaves its text empty (the parse then fails and falls back).
class ConfigDataProvider : public Orvane::IConfigDataProvider {
 public:
  explicit ConfigDataProvider(const boost::filesystem::path& configFile);

  std::string Data() const override;
  std::string DefaultData() const override;

  // Larger configuration files are refused.
  static constexpr std::uintmax_t kMaxConfigBytes = Orvane::DownloadBounds::kConfigBytes;

 private:
  std::string data_;
  std::string defaultData_;
};
