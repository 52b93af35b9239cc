/*
 * Picks the preferred browser by looking for known tags in the distribution name and returns it
 * together with the tag found.
 */
#include "src/utils/PreferredBrowser.h"

#include <array>
#include <string_view>

#include "src/utils/DistributionName.h"

namespace Orvane::Util {

namespace {

struct BrowserTag {
  std::string_view tag;
  std::string_view browser;
};

// In key order: the first tag found wins.
constexpr std::array<BrowserTag, 6> kBrowsers = {{
    {"SetupC", "Google Chrome"},
    {"SetupE", "Microsoft Edge"},
    {"SetupF", "firefox"},
    {"SetupO", "Opera"},
    {"SetupS", "Safari"},
    {"SetupY", "Yandex"},
}};

}  // namespace

PreferredBrowserInfo GetPreferredBrowserInfoFromName(const std::string& distribName) {
  for (const auto& entry : kBrowsers) {
    // Searches the whole name, case-sensitively: "App_SetupY_1" gives Yandex and "SetupY", while
    // "setupy" finds nothing and leaves both fields empty.
    if (distribName.find(entry.tag) != std::string::npos) {
      return {std::string(entry.browser), std::string(entry.tag)};
    }
  }
  return {};
}

PreferredBrowserInfo GetPreferredBrowserInfo() {
  return GetPreferredBrowserInfoFromName(GetDistribName());
}

// Gives an empty name whatever the letter.
std::string GetPreferredBrowserFromTagLetter(const std::string& /*letter*/) { return {}; }

}  // namespace Orvane::Util
