/*
 * Turns a validated configuration into effects by walking the members of its data object, looking
 * each name up in a table and running the handler found there. Handlers for plain values write
 * into Settings, and the others call the observer before they return. The walk relies on
 * validation: a missing data object or a configuration name that is not a string makes the JSON
 * library throw, and effects made before that stay in place.
 */
#include "src/logic/logic/ConfigApplier.h"

#include <glog/logging.h>

#include <array>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/AsciiText.h"
#include "platform/networking/LogSafe.h"
#include "src/logic/logic/InstallerItem.h"
#include "src/logic/logic/StagingUrl.h"
#include "src/utils/Settings.h"
#include "src/utils/UserAgent.h"

namespace Orvane {
namespace ConfigJson {
namespace {

void ParseProductLike(const Json& section, std::span<const SettingRow> rows) {
  for (const auto& row : rows) {
    // An absent, malformed or empty value leaves the setting as it was, so a configuration cannot
    // clear one.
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
    // std::stoi stops at the first character that is no digit, so "12abc" gives 12. Text without a
    // leading number and numbers beyond int throw, and the product then gets order 0.
    return std::stoi(text, nullptr, 10);
  } catch (const std::exception& e) {
    LOG(ERROR) << "Invalid conversion: " << Core::LogSafeText(text) << " error: " << e.what();
    return 0;
  }
}

void ParseInstallers(const Json& section, IConfigParserObserver& observer) {
  // Products are collected first and reported afterwards, so the observer, which may start a
  // download for one, hears of none until the whole section has been read.
  std::vector<InstallerItem> items;
  for (const Json* element : InstallerElements(section)) {
    InstallerItem item;
    item.id = GetValue(*element, "id", std::string());
    item.url = GetValue(*element, "url", std::string());
    item.displayName = GetValue(*element, "display_name", std::string());
    // Without a usable value the item keeps the order it was constructed with.
    if (const auto order = GetValueFromObject(*element, "install_order")) {
      item.installOrder = ToInstallOrder(*order);
    }
    item.checkAppRunning = GetValue(*element, "check_app_running", true);
    item.autodetectArch = GetValue(*element, "autodetect_arch", false);
    item.sha256 = GetValue(*element, kSha256, std::string());
    // Folded to lower case, so later readers of the digest need not care how the configuration
    // spelled its letters.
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
  // Reported even when all three texts are missing; the observer then receives empty strings.
  observer.OnStatisticsParsed(GetValue(section, "url", std::string()),
                              GetValue(section, "id", std::string()),
                              GetValue(section, "targetApplicationId", std::string()));
}

void ParseTesting(const Json& section, IConfigParserObserver&) {
  // The presence of the key is enough; its value is not read, so even false or null there turns
  // the setting on.
  if (FindMember(section, "crash") != nullptr) {
    Settings::Set(Settings::ID::TEST_CRASH, true);
  }
}

// Does nothing, and also marks an unknown section: ParseJson compares the handler it got with this
// one to decide whether to log.
void ParseStub(const Json&, IConfigParserObserver&) {}

using SectionHandler = void (*)(const Json&, IConfigParserObserver&);

struct SectionAction {
  std::string_view name;
  SectionHandler handler;
};

// Names must match exactly, including case. The order of the rows does not set the order of
// handling, which follows the configuration's sorted keys.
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

void ParseJson(const Json& config, IConfigParserObserver& observer) {
  if (const Json* name = FindMember(config, kConfigName)) {
    observer.OnConfigNameParsed(name->get<std::string>());
  }
  // In that sorted order "Installers" comes before "MacSpecific" and "Product", so products are
  // reported before the settings of those two sections are written. A product callback must not
  // count on them.
  for (const auto& member : config.at(kData).items()) {
    const SectionHandler handler = FindSecond(member.key(), ParseStub);
    if (handler == ParseStub) {
      LOG(WARNING) << "Unknown item: " << Core::LogSafeText(member.key());
    }
    handler(member.value(), observer);
  }
}

}  // namespace
}  // namespace ConfigJson

ConfigApplier::ConfigApplier(IConfigParserObserver& observer) : observer_(observer) {}

void ConfigApplier::Apply(const ConfigJson::Json& config) {
  ConfigJson::ParseJson(config, observer_);
}

}  // namespace Orvane
