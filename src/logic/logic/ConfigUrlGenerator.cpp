/*
 * Builds the address the configuration is requested from, starting from the CONFIG_URL setting.
 * The text either passes through as it is or has its trailing marker replaced by query parameters
 * read from Settings and the system. Because the finished URL is written back to CONFIG_URL, a
 * later call finds no marker at its end and takes the static branch.
 */
#include "src/logic/logic/ConfigUrlGenerator.h"

#include <algorithm>
#include <string_view>

#include "platform/networking/Url.h"
#include "platform/os/SystemInfo.h"
#include "src/utils/Settings.h"

namespace Orvane {
namespace {

constexpr std::string_view kMarker = "-TAIL_WITH_ARGS-";

}  // namespace

std::string ConfigUrlGenerator::GenerateUrl(const std::string& visitorId) const {
  const std::string configured = Settings::Text(Settings::ID::CONFIG_URL);
  if (!configured.ends_with(kMarker)) {
    Settings::Set(Settings::ID::CONFIG_NAME, std::string("CONFIG_FROM_STATIC"));
    return configured;
  }
  std::string version = Settings::Text(Settings::ID::INSTALLER_VERSION);
  std::replace(version.begin(), version.end(), '.', '-');
  const std::string base = configured.substr(0, configured.find(kMarker));
  Networking::Url url(base, Networking::Url::ParsingMode::HttpUrl);
  if (!url.isValid()) {
    // The caller warns of a configuration URL that cannot be requested, whichever way it came.
    return base;
  }
  url.addParameter("huid", Settings::Text(Settings::ID::HARDWARE_ID));
  url.addParameter("visitorid", visitorId);
  url.addParameter("app", "apple" + Settings::Text(Settings::ID::PRODUCT_ID) + "_webinstaller");
  url.addParameter("app_ver", version);
  url.addParameter("partner", Settings::Text(Settings::ID::PARTNER));
  url.addParameter("os", Settings::Text(Settings::ID::OS_FULL_NAME));
  url.addParameter("os_bits", Settings::Text(Settings::ID::OS_BITS));
  url.addParameter("platform", Core::AppBits());
  url.addParameter("cpu_arch", Core::ProcessorArchitecture());
  url.addParameter("bundle_name", Settings::Text(Settings::ID::BUNDLE_NAME));
  url.addParameter("brand", Settings::Text(Settings::ID::BRAND));
  std::string text = url.toString();
  Settings::Set(Settings::ID::CONFIG_URL, text);
  return text;
}

}  // namespace Orvane
