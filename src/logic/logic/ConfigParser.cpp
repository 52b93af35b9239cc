#include "src/logic/logic/ConfigParser.h"

#include <glog/logging.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/base/AsciiText.h"
#include "platform/base/Identifier.h"
#include "platform/crash/TrackException.h"
#include "platform/networking/LogSafe.h"
#include "platform/networking/Url.h"
#include "platform/networking/UrlPolicy.h"
#include "src/logic/logic/BuiltInServers.h"
#include "src/logic/logic/ConfigDataProvider.h"
#include "src/logic/logic/DownloadItem.h"
#include "src/logic/logic/StagingUrl.h"
#include "src/splash/SplashPage.h"
#include "src/utils/Settings.h"
#include "src/utils/TextConversions.h"
#include "src/utils/UrlFileName.h"
#include "src/utils/UserAgent.h"

namespace Orvane {
namespace {

using Json = nlohmann::json;

// Deeper configurations are refused; the comparison recurses once per level.
constexpr int kMaxDepth = 64;

constexpr const char* kData = "data";
constexpr const char* kDefaultValue = "DefaultValue";
constexpr const char* kConfigName = "configname";
constexpr const char* kInstallers = "Installers";
constexpr const char* kSplash = "Splash";
constexpr const char* kStatistics = "Statistics";

struct SettingRow {
  std::string_view key;
  Settings::ID id;
};

constexpr std::array<SettingRow, 3> PRODUCT_ACTIONS{{
    {"version", Settings::ID::PRODUCT_VERSION},
    {"build_name", Settings::ID::BUILD_NAME},
    {"module_name", Settings::ID::MODULE_NAME},
}};

constexpr std::array<SettingRow, 5> MAC_SPECIFIC_ACTIONS{{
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

constexpr std::array<SplashRow, 4> SPLASH_ACTIONS{{
    {"start", SplashPage::START},
    {"progress", SplashPage::PROGRESS},
    {"wait", SplashPage::WAIT},
    {"ready", SplashPage::READY},
}};

constexpr std::array<std::string_view, 3> kStatisticsKeys{"url", "id", "targetApplicationId"};
// The optional digest of a product's disk image: 64 hexadecimal digits.
constexpr const char* kSha256 = "Sha256";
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

Json ParseText(const std::string& text) {
  const auto limitDepth = [](int depth, Json::parse_event_t, Json&) {
    if (depth > kMaxDepth) {
      throw std::length_error("nested deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    return true;
  };
  return Json::parse(text, limitDepth, true, false);
}

bool IsValidConfigObject(const Json& value, bool requireDefaultValue) {
  if (!value.is_object() || value.empty()) {
    LOG(ERROR) << "Invalid or empty configuration item";
    return false;
  }
  if (requireDefaultValue && !value.contains(kDefaultValue)) {
    LOG(ERROR) << "Invalid configuration item: DefaultValue is missing";
    return false;
  }
  return true;
}

bool LoadJson(const std::string& text, Json& target) {
  try {
    target = ParseText(text);
  } catch (const std::exception& e) {
    LOG(ERROR) << "Failed to parse json: " << e.what();
    return false;
  }
  return IsValidConfigObject(target, false);
}

const Json* FindMember(const Json& value, std::string_view key) {
  if (!value.is_object()) {
    return nullptr;
  }
  const auto found = value.find(std::string(key));
  return found == value.end() ? nullptr : &*found;
}

// The item's non-empty text, or nothing (absent, malformed, empty).
std::optional<std::string> GetValueFromObject(const Json& value, std::string_view key) {
  const Json* item = FindMember(value, key);
  if (item == nullptr || !IsValidConfigObject(*item, true)) {
    return std::nullopt;
  }
  const Json& text = item->at(kDefaultValue);
  if (!text.is_string() || text.get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return text.get<std::string>();
}

std::string GetValue(const Json& value, std::string_view key, const std::string& fallback) {
  return GetValueFromObject(value, key).value_or(fallback);
}

bool GetValue(const Json& value, std::string_view key, bool fallback) {
  const auto text = GetValueFromObject(value, key);
  return text ? Util::StringToBool(*text) : fallback;
}

// The elements of an array, the values of an object, a scalar itself, nothing for null.
std::vector<const Json*> InstallerElements(const Json& section) {
  std::vector<const Json*> elements;
  if (section.is_array() || section.is_object()) {
    for (const Json& element : section) {
      elements.push_back(&element);
    }
  } else if (!section.is_null()) {
    elements.push_back(&section);
  }
  return elements;
}

const Json& Section(const Json& config, std::string_view name) {
  static const Json kNull;
  const Json* data = FindMember(config, kData);
  const Json* section = data ? FindMember(*data, name) : nullptr;
  return section ? *section : kNull;
}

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

// The servers a configuration's URLs may name: any (the run's rule decides at download time), or
// only those a rule allows.
using ServerRule = std::optional<Networking::TargetRule>;

// Why a URL the parse would hand on is refused, or nothing: it must be an http(s) URL with a host,
// and one that `rule` allows when there is one.
std::optional<std::string> UrlRefusal(const std::string& text, ServerRule rule) {
  const Networking::Url url(text);
  if (!url.isValid()) {
    return std::string("not an http or https URL with a host");
  }
  if (rule && !Networking::IsAllowedUrl(url, *rule)) {
    return std::string(Networking::RefusalReason(*rule));
  }
  return std::nullopt;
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

void ParseProductLike(const Json& section, std::span<const SettingRow> rows) {
  for (const auto& row : rows) {
    std::string value = GetValue(section, row.key, std::string());
    if (!value.empty()) {
      Settings::Set(row.id, std::move(value));
      // The user agent carries the product version the configuration sets.
      if (row.id == Settings::ID::PRODUCT_VERSION) {
        Settings::Set(Settings::ID::USER_AGENT, Util::GetUserAgent());
      }
    }
  }
}

void ParseProduct(const Json& section, IConfigParserObserver&) {
  ParseProductLike(section, PRODUCT_ACTIONS);
}

void ParseMacSpecific(const Json& section, IConfigParserObserver&) {
  ParseProductLike(section, MAC_SPECIFIC_ACTIONS);
}

int ToInstallOrder(const std::string& text) {
  try {
    return std::stoi(text, nullptr, 10);
  } catch (const std::exception& e) {
    LOG(ERROR) << "Invalid conversion: " << Core::LogSafeText(text) << " error: " << e.what();
    return 0;
  }
}

void ParseInstallers(const Json& section, IConfigParserObserver& observer) {
  std::vector<InstallerItem> items;
  for (const Json* element : InstallerElements(section)) {
    InstallerItem item;
    item.id = GetValue(*element, "id", std::string());
    item.url = GetValue(*element, "url", std::string());
    item.displayName = GetValue(*element, "display_name", std::string());
    if (const auto order = GetValueFromObject(*element, "install_order")) {
      item.installOrder = ToInstallOrder(*order);
    }
    item.checkAppRunning = GetValue(*element, "check_app_running", true);
    item.autodetectArch = GetValue(*element, "autodetect_arch", false);
    item.sha256 = GetValue(*element, kSha256, std::string());
    item.sha256 = Core::lowerAscii(item.sha256);
    items.push_back(std::move(item));
  }
  for (auto& item : items) {
    observer.OnInstallerParsed(std::move(item));
  }
}

void ParseSplash(const Json& section, IConfigParserObserver& observer) {
  for (const auto& row : SPLASH_ACTIONS) {
    const std::string url = GetValue(section, row.key, std::string());
    if (!url.empty()) {
      observer.OnSplashImageParsed(row.page, StagedUrl(url));
    }
  }
}

void ParseStatistics(const Json& section, IConfigParserObserver& observer) {
  observer.OnStatisticsParsed(GetValue(section, "url", std::string()),
                              GetValue(section, "id", std::string()),
                              GetValue(section, "targetApplicationId", std::string()));
}

void ParseTesting(const Json& section, IConfigParserObserver&) {
  if (FindMember(section, "crash") != nullptr) {
    Settings::Set(Settings::ID::TEST_CRASH, true);
  }
}

void ParseStub(const Json&, IConfigParserObserver&) {}

using SectionHandler = void (*)(const Json&, IConfigParserObserver&);

struct SectionAction {
  std::string_view name;
  SectionHandler handler;
};

constexpr std::array<SectionAction, 6> PARSER_ACTIONS{{
    {kInstallers, ParseInstallers},
    {"MacSpecific", ParseMacSpecific},
    {"Product", ParseProduct},
    {kSplash, ParseSplash},
    {kStatistics, ParseStatistics},
    {"Testing", ParseTesting},
}};

SectionHandler FindSecond(std::string_view name, SectionHandler fallback) {
  for (const auto& action : PARSER_ACTIONS) {
    if (action.name == name) {
      return action.handler;
    }
  }
  return fallback;
}

// Sections are handled in the byte order of their names (JSON objects keep their members sorted).
void ParseJson(const Json& config, IConfigParserObserver& observer) {
  if (const Json* name = FindMember(config, kConfigName)) {
    observer.OnConfigNameParsed(name->get<std::string>());
  }
  for (const auto& member : config.at(kData).items()) {
    const SectionHandler handler = FindSecond(member.key(), ParseStub);
    if (handler == ParseStub) {
      LOG(WARNING) << "Unknown item: " << Core::LogSafeText(member.key());
    }
    handler(member.value(), observer);
  }
}

// Runs the steps before the first observer call; an unexpected error fails the parse.
template <class F>
bool Guarded(F&& steps) {
  try {
    return steps();
  } catch (const std::exception& e) {
    Core::TrackException("ConfigParser", e.what());
  } catch (...) {
    Core::TrackException("ConfigParser", "unknown exception");
  }
  return false;
}

}  // namespace

class ConfigParser::Impl {
 public:
  Impl(IConfigParserObserver& observer, std::shared_ptr<IConfigDataProvider> provider)
      : observer_(observer), provider_(std::move(provider)) {}

  bool ParseConfig() {
    return HandleParseConfig(&Impl::ParseConfigImpl, [this](const ValidationErrorsMap& errors) {
      observer_.OnFailedToParseConfig(errors);
      return ParseDefaultConfig();
    });
  }

  bool ParseDefaultConfig() {
    return HandleParseConfig(&Impl::ParseDefaultConfigImpl,
                             [this](const ValidationErrorsMap& errors) {
                               observer_.OnFailedToParseDefaultConfig(errors);
                               return false;
                             });
  }

 private:
  using Loader = bool (Impl::*)(const std::string&, const std::optional<std::string>&,
                                ValidationErrorsMap&);

  bool HandleParseConfig(Loader loader,
                         const std::function<bool(const ValidationErrorsMap&)>& onFailure) {
    ValidationErrorsMap errors;
    const std::string data = provider_->Data();
    const std::string defaultData = provider_->DefaultData();
    if ((this->*loader)(data, defaultData, errors)) {
      LOG(INFO) << "Configuration loaded successfully";
      observer_.OnConfigParsed(errors);
      observer_.OnConfigReady();
      return true;
    }
    LOG(ERROR) << "Failed to parse configuration";
    return onFailure(errors);
  }

  bool ParseConfigImpl(const std::string& data, const std::optional<std::string>& defaultData,
                       ValidationErrorsMap& errors) {
    const bool valid = Guarded([&] {
      if (!Load(data, defaultData) || !Validate(errors, std::nullopt)) {
        return false;
      }
      if (defaultData && !defaultData->empty()) {
        CompareConfigs(errors);
      }
      return true;
    });
    if (valid) {
      ParseJson(config_, observer_);
    }
    return valid;
  }

  bool ParseDefaultConfigImpl(const std::string&, const std::optional<std::string>&,
                              ValidationErrorsMap& errors) {
    Settings::Set(Settings::ID::CONFIG_NAME, std::string("CONFIG_FROM_INSTALLER"));
    const bool valid = Guarded([&] {
      return Load(provider_->DefaultData(), std::nullopt) &&
             Validate(errors, BuiltInServers::Rule());
    });
    if (valid) {
      ParseJson(config_, observer_);
    }
    return valid;
  }

  bool Load(const std::string& text, const std::optional<std::string>& defaultText) {
    if (!LoadJson(text, config_)) {
      return false;
    }
    if (defaultText && !defaultText->empty() && !LoadJson(*defaultText, defaultConfig_)) {
      LOG(ERROR) << "Invalid default json";
    }
    return true;
  }

  // The built-in configuration's URLs must pass its own rule here; a downloaded configuration's
  // are judged by the run's rule when they are fetched (a refused product fails its download).
  bool Validate(ValidationErrorsMap& errors, ServerRule rule) const {
    return ValidateConfigFields(config_, errors) && ValidateFieldTypes(config_, errors) &&
           ValidateInstallerIds(config_, errors) && ValidateInstallerDigests(config_, errors) &&
           ValidateResourcesExt(config_, rule);
  }

  void CompareConfigs(ValidationErrorsMap& errors) const {
    if (!defaultConfig_.is_object() || defaultConfig_.empty()) {
      LOG(ERROR) << "Invalid or empty configuration item";
      errors[ValidationErrors::CONFIG_CHANGED] = {};
      return;
    }
    const Json* reference = FindMember(defaultConfig_, kData);
    if (reference == nullptr || !CompareJsons(*reference, config_.at(kData))) {
      LOG(INFO) << "Config objects are different";
      errors[ValidationErrors::CONFIG_CHANGED] = {};
    }
  }

  IConfigParserObserver& observer_;
  std::shared_ptr<IConfigDataProvider> provider_;
  Json config_;
  Json defaultConfig_;
};

ConfigParser::ConfigParser(IConfigParserObserver& observer, boost::filesystem::path configFile)
    : ConfigParser(observer, std::make_shared<ConfigDataProvider>(configFile)) {}

ConfigParser::ConfigParser(IConfigParserObserver& observer,
                           const std::shared_ptr<IConfigDataProvider>& provider)
    : impl_(std::make_unique<Impl>(observer, provider)) {}

ConfigParser::~ConfigParser() = default;

bool ConfigParser::ParseConfig() { return impl_->ParseConfig(); }

bool ConfigParser::ParseDefaultConfig() { return impl_->ParseDefaultConfig(); }

}  // namespace Orvane
