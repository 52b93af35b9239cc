/*
 * Picks the target rule from the debug setting first, then from whether the last URL given on the
 * command line still equals CONFIG_URL.
 */
#include "src/installer/RunTargetRule.h"

#include <string>
#include <string_view>

#include "src/utils/Settings.h"

namespace Orvane {
namespace {

constexpr std::string_view kConfigUrlOption = "--config-url=";

// The value of the last "--config-url=" argument (the one the settings keep); empty when none.
std::string CommandLineConfigUrl(int argc, const char* const* argv) {
  std::string url;
  for (int i = 1; i < argc; ++i) {
    // A null entry becomes an empty view, since building a string_view from a null pointer is
    // undefined.
    const std::string_view argument = argv[i] == nullptr ? std::string_view() : argv[i];
    if (argument.starts_with(kConfigUrlOption)) {
      url = argument.substr(kConfigUrlOption.size());
    }
  }
  return url;
}

}  // namespace

Networking::TargetRule RunTargetRule(int argc, const char* const* argv) {
  if (Settings::Get<bool>(Settings::ID::DEBUG, false)) {
    return Networking::TargetRule::LocalAllowed;
  }
  const std::string named = CommandLineConfigUrl(argc, argv);
  // An empty name never counts, even when CONFIG_URL is empty too: "--config-url=a" followed by
  // "--config-url=" gives PublicHttps.
  const bool chosen =
      !named.empty() && named == Settings::Get<std::string>(Settings::ID::CONFIG_URL, {});
  return chosen ? Networking::TargetRule::LocalAllowed : Networking::TargetRule::PublicHttps;
}

}  // namespace Orvane
