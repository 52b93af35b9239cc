#include "src/logic/logic/ConfigValidator.h"

#include <glog/logging.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/Identifier.h"
#include "platform/networking/LogSafe.h"
#include "platform/networking/Url.h"
#include "src/logic/logic/DownloadItem.h"
#include "src/utils/UrlFileName.h"

namespace Orvane {
namespace ConfigJson {
namespace {

using ServerRule = ConfigValidator::ServerRule;

constexpr std::size_t kSha256Digits = 64;
constexpr std::array<std::string_view, 7> kInstallerKeys{
    "id", "url", "display_name", "install_order", "check_app_running", "autodetect_arch", kSha256};
constexpr std::array<std::string_view, 4> kSplashKeys{"start", "progress", "wait", "ready"};

struct SectionKeys {
  std::string_view name;
  std::span<const std::string_view> keys;
};

// Sections whose values must be present (non-empty "DefaultValue"), checked in this order.
constexpr std::array<std::string_view, 1> kProductRequired{"version"};
constexpr std::array<std::string_view, 3> kInstallersRequired{"id", "url", "install_order"};
constexpr std::array<SectionKeys, 4> kRequiredSections{{
    {"Product", kProductRequired},
    {kInstallers, kInstallersRequired},
    {kSplash, kSplashKeys},
    {kStatistics, kStatisticsKeys},
}};

void AddMissingTag(ValidationErrorsMap& errors, const std::string& name) {
  errors[ValidationErrors::MISSING_TAG].names.push_back(name);
}

void AddInvalidField(ValidationErrorsMap& errors, std::string_view section,
                     std::string_view field) {
  auto& info = errors[ValidationErrors::INVALID_FIELD];
  info.tag = std::string(section);
  info.names.emplace_back(field);
}

bool FieldPresent(const Json& section, std::string_view field) {
  if (section.is_object()) {
    return GetValueFromObject(section, field).has_value();
  }
  if (section.is_array()) {
    for (const Json& element : section) {
      if (FindMember(element, field) != nullptr) {
        return true;
      }
    }
  }
  return false;
}

bool ValidateConfigFields(const Json& config, ValidationErrorsMap& errors) {
  const Json* data = FindMember(config, kData);
  if (data == nullptr) {
    AddMissingTag(errors, kData);
    return false;
  }
  for (const auto& [name, fields] : kRequiredSections) {
    const Json* section = FindMember(*data, name);
    if (section == nullptr) {
      AddMissingTag(errors, std::string(name));
      return false;
    }
    for (const auto field : fields) {
      if (!FieldPresent(*section, field)) {
        AddInvalidField(errors, name, field);
        return false;
      }
    }
  }
  return true;
}

// An item whose "DefaultValue" is there but is not a text.
bool HasNonTextValue(const Json& value, std::string_view key) {
  const Json* item = FindMember(value, key);
  const Json* text = item ? FindMember(*item, kDefaultValue) : nullptr;
  return text != nullptr && !text->is_string();
}

std::string_view KeyOf(std::string_view key) { return key; }
template <class Row>
std::string_view KeyOf(const Row& row) {
  return row.key;
}

// The known values of `value` that are there must be texts.
template <class Rows>
bool AllTexts(const Json& value, std::string_view section, const Rows& rows,
              ValidationErrorsMap& errors) {
  for (const auto& row : rows) {
    if (HasNonTextValue(value, KeyOf(row))) {
      AddInvalidField(errors, section, KeyOf(row));
      return false;
    }
  }
  return true;
}

// Every value the parse will read must be a text, so that nothing can fail once the observer has
// been handed the first product.
bool ValidateFieldTypes(const Json& config, ValidationErrorsMap& errors) {
  const Json* name = FindMember(config, kConfigName);
  if (name != nullptr && !name->is_string()) {
    AddInvalidField(errors, "", kConfigName);
    return false;
  }
  if (!AllTexts(Section(config, "Product"), "Product", PRODUCT_ACTIONS, errors) ||
      !AllTexts(Section(config, "MacSpecific"), "MacSpecific", MAC_SPECIFIC_ACTIONS, errors) ||
      !AllTexts(Section(config, kSplash), kSplash, SPLASH_ACTIONS, errors) ||
      !AllTexts(Section(config, kStatistics), kStatistics, kStatisticsKeys, errors)) {
    return false;
  }
  for (const Json* element : InstallerElements(Section(config, kInstallers))) {
    if (!AllTexts(*element, kInstallers, kInstallerKeys, errors)) {
      return false;
    }
  }
  return true;
}

bool IsSha256(const std::string& text) {
  return text.size() == kSha256Digits &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// A digest that is given must be one: an image is checked against it before it is installed.
bool ValidateInstallerDigests(const Json& config, ValidationErrorsMap& errors) {
  for (const Json* element : InstallerElements(Section(config, kInstallers))) {
    const std::string digest = GetValue(*element, kSha256, std::string());
    if (!digest.empty() && !IsSha256(digest)) {
      AddInvalidField(errors, kInstallers, kSha256);
      return false;
    }
  }
  return true;
}

bool HasControlByte(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// These values become arguments of the install script, which may run as root: each must stay one
// plain text on its command line and in its log.
bool ValidateMacSpecificTexts(const Json& config, ValidationErrorsMap& errors) {
  for (const auto& row : MAC_SPECIFIC_ACTIONS) {
    const std::string value = GetValue(Section(config, "MacSpecific"), row.key, std::string());
    if (HasControlByte(value)) {
      LOG(ERROR) << "Invalid MacSpecific value of " << row.key << ": \"" << Core::LogSafeText(value)
                 << "\" holds control characters";
      AddInvalidField(errors, "MacSpecific", row.key);
      return false;
    }
  }
  return true;
}

bool ValidateInstallerIds(const Json& config, ValidationErrorsMap& errors) {
  std::set<std::string> seen;
  for (const Json* element : InstallerElements(Section(config, kInstallers))) {
    const std::string id = GetValue(*element, "id", std::string());
    if (!Util::IsIdentifier(id) || !seen.insert(id).second) {
      LOG(ERROR) << "Invalid or repeated installer id: \"" << Core::LogSafeText(id) << "\"";
      AddInvalidField(errors, kInstallers, "id");
      return false;
    }
  }
  return true;
}

// Why a URL the parse would hand on is refused, or nothing: it must be an http(s) URL with a host,
// and one that `rule` allows when there is one.
std::optional<std::string> UrlRefusal(const std::string& text, ServerRule rule) {
  const Networking::Url url(text);
  if (!url.isValid()) {
    return std::string("not an http or https URL with a host");
  }
  return rule ? Networking::UrlRefusal(url, *rule) : std::nullopt;
}

std::optional<std::string> ProductUrlRefusal(const std::string& url, ServerRule rule) {
  if (auto refusal = UrlRefusal(url, rule)) {
    return refusal;
  }
  try {
    if (!Util::ValidateResourceByExt(DownloadItem{DownloadType::PRODUCT, {}, url, {}, false})) {
      return std::string("does not name a .dmg file");
    }
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

// Every URL the parse hands on must be a server URL that `rule` allows; products
// must name a ".dmg" file. A refused URL is logged with its item and the reason.
bool ValidateResourcesExt(const Json& config, ServerRule rule) {
  for (const Json* element : InstallerElements(Section(config, kInstallers))) {
    const std::string url = GetValue(*element, "url", std::string());
    if (const auto refusal = ProductUrlRefusal(url, rule)) {
      LOG(WARNING) << "Refused installer URL of \""
                   << Core::LogSafeText(GetValue(*element, "id", std::string()))
                   << "\": " << Core::LogSafeUrl(url) << ": " << Core::LogSafeText(*refusal);
      return false;
    }
  }
  for (const auto& row : SPLASH_ACTIONS) {
    const std::string url = GetValue(Section(config, kSplash), row.key, std::string());
    if (const auto refusal = url.empty() ? std::nullopt : UrlRefusal(url, rule)) {
      LOG(WARNING) << "Refused splash image URL \"" << row.key << "\": " << Core::LogSafeUrl(url)
                   << ": " << *refusal;
      return false;
    }
  }
  const std::string statistics = GetValue(Section(config, kStatistics), "url", std::string());
  if (const auto refusal = UrlRefusal(statistics, rule)) {
    LOG(WARNING) << "Refused statistics URL: " << Core::LogSafeUrl(statistics) << ": " << *refusal;
    return false;
  }
  return true;
}

bool CompareJsons(const Json& reference, const Json& target) {
  for (const auto& member : reference.items()) {
    const Json* other = FindMember(target, member.key());
    if (other == nullptr) {
      LOG(INFO) << "Couldn't find key: " << Core::LogSafeText(member.key())
                << " in the target object!";
      return false;
    }
    if (member.value().is_object() && other->is_object()) {
      if (!CompareJsons(member.value(), *other)) {
        return false;
      }
    } else if (member.value() != *other) {
      LOG(INFO) << "Fields are different! Key:" << Core::LogSafeText(member.key());
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace ConfigJson

ConfigValidator::ConfigValidator(const ConfigJson::Json& config) : config_(config) {}

// The built-in configuration's URLs must pass its own rule here; a downloaded configuration's
// are judged by the run's rule when they are fetched (a refused product fails its download).
bool ConfigValidator::Validate(ValidationErrorsMap& errors, ServerRule rule) const {
  return ConfigJson::ValidateConfigFields(config_, errors) &&
         ConfigJson::ValidateFieldTypes(config_, errors) &&
         ConfigJson::ValidateMacSpecificTexts(config_, errors) &&
         ConfigJson::ValidateInstallerIds(config_, errors) &&
         ConfigJson::ValidateInstallerDigests(config_, errors) &&
         ConfigJson::ValidateResourcesExt(config_, rule);
}

void ConfigValidator::CompareWithDefault(const ConfigJson::Json& defaultConfig,
                                         ValidationErrorsMap& errors) const {
  if (!defaultConfig.is_object() || defaultConfig.empty()) {
    LOG(ERROR) << "Invalid or empty configuration item";
    errors[ValidationErrors::CONFIG_CHANGED] = {};
    return;
  }
  const ConfigJson::Json* reference = ConfigJson::FindMember(defaultConfig, ConfigJson::kData);
  if (reference == nullptr ||
      !ConfigJson::CompareJsons(*reference, config_.at(ConfigJson::kData))) {
    LOG(INFO) << "Config objects are different";
    errors[ValidationErrors::CONFIG_CHANGED] = {};
  }
}

}  // namespace Orvane
