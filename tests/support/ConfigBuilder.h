#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace Orvane::Test {

// A configuration value as configuration files write it: {"DefaultValue": value}.
nlohmann::json ConfigItem(const nlohmann::json& value);

// Builds a configuration document: "configname" and the "data" sections, every value wrapped as
// ConfigItem. Sections appear once something is put into them ("Installers" with the first
// installer).
class ConfigBuilder {
 public:
  explicit ConfigBuilder(const std::string& name);

  // Appends one "Installers" element; "Sha256" only when `sha256` is not empty.
  ConfigBuilder& installer(const std::string& id, const std::string& url,
                           const std::string& installOrder, const std::string& sha256 = "");
  // Sets `key` of the section `section` ("Product", "MacSpecific", "Splash", "Statistics"...).
  ConfigBuilder& set(const std::string& section, const std::string& key, const std::string& value);

  const nlohmann::json& build() const { return config_; }

 private:
  nlohmann::json config_;
};

}  // namespace Orvane::Test
