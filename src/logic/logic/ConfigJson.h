#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/splash/SplashPage.h"
#include "src/utils/Settings.h"

// The shape of a configuration, as validating it and applying it both read it: section and key
// names, the values that go to the settings, and how a value is found.
namespace Orvane::ConfigJson {

using Json = nlohmann::json;

inline constexpr const char* kData = "data";
inline constexpr const char* kDefaultValue = "DefaultValue";
inline constexpr const char* kConfigName = "configname";
inline constexpr const char* kInstallers = "Installers";
inline constexpr const char* kSplash = "Splash";
inline constexpr const char* kStatistics = "Statistics";

struct SettingRow {
  std::string_view key;
  Settings::ID id;
};

inline constexpr std::array<SettingRow, 3> PRODUCT_ACTIONS{{
    {"version", Settings::ID::PRODUCT_VERSION},
    {"build_name", Settings::ID::BUILD_NAME},
    {"module_name", Settings::ID::MODULE_NAME},
}};

inline constexpr std::array<SettingRow, 5> MAC_SPECIFIC_ACTIONS{{
    {"BUNDLE_NAME", Settings::ID::BUNDLE_NAME},
    {"BUNDLE_VERSION", Settings::ID::BUNDLE_VERSION},
    {"INSTALLED_WITH_IPC_IDS", Settings::ID::INSTALLED_WITH_IPC_IDS},
    {"PLATFORM_TYPE", Settings::ID::PLATFORM_TYPE},
    {"DISABLE_AUTOSTART", Settings::ID::DISABLE_AUTOSTART},
}};

struct SplashRow {
  std::string_view key;
  SplashPage page;
};

inline constexpr std::array<SplashRow, 4> SPLASH_ACTIONS{{
    {"start", SplashPage::START},
    {"progress", SplashPage::PROGRESS},
    {"wait", SplashPage::WAIT},
    {"ready", SplashPage::READY},
}};

inline constexpr std::array<std::string_view, 3> kStatisticsKeys{"url", "id",
                                                                 "targetApplicationId"};
// The optional digest of a product's disk image: 64 hexadecimal digits.
inline constexpr const char* kSha256 = "Sha256";

// Whether `value` is a non-empty object, with a "DefaultValue" when `requireDefaultValue` (logged
// when not).
bool IsValidConfigObject(const Json& value, bool requireDefaultValue);
// The member `key` of an object; null when `value` is no object or has no such member.
const Json* FindMember(const Json& value, std::string_view key);
// The item's non-empty text, or nothing (absent, malformed, empty).
std::optional<std::string> GetValueFromObject(const Json& value, std::string_view key);
std::string GetValue(const Json& value, std::string_view key, const std::string& fallback);
bool GetValue(const Json& value, std::string_view key, bool fallback);
// The elements of an array, the values of an object, a scalar itself, nothing for null.
std::vector<const Json*> InstallerElements(const Json& section);
// The section `name` of the configuration's data; null when there is none.
const Json& Section(const Json& config, std::string_view name);

}  // namespace Orvane::ConfigJson
