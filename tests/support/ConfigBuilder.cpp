/*
 * Assembles a configuration as one JSON tree that grows with each chained call. Both setters wrap
 * their values with ConfigItem and return the builder itself.
 */
#include "tests/support/ConfigBuilder.h"

namespace Orvane::Test {

nlohmann::json ConfigItem(const nlohmann::json& value) {
  // The outer braces make this an object; a single pair of braces would give a two-element array.
  return nlohmann::json{{"DefaultValue", value}};
}

ConfigBuilder::ConfigBuilder(const std::string& name)
    : config_{{"configname", name}, {"data", nlohmann::json::object()}} {}

ConfigBuilder& ConfigBuilder::installer(const std::string& id, const std::string& url,
                                        const std::string& installOrder,
                                        const std::string& sha256) {
  nlohmann::json element{{"id", ConfigItem(id)},
                         {"url", ConfigItem(url)},
                         {"install_order", ConfigItem(installOrder)}};
  if (!sha256.empty()) element["Sha256"] = ConfigItem(sha256);
  // A missing "Installers" starts as null, which push_back turns into an array, so elements keep
  // call order.
  config_["data"]["Installers"].push_back(std::move(element));
  return *this;
}

ConfigBuilder& ConfigBuilder::set(const std::string& section, const std::string& key,
                                  const std::string& value) {
  // Missing levels are created on the way, and a repeated key replaces the earlier value.
  config_["data"][section][key] = ConfigItem(value);
  return *this;
}

}  // namespace Orvane::Test
