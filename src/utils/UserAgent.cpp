/*
 * Builds the user agent text from four settings values, with or without the header name in front.
 */
#include "src/utils/UserAgent.h"

#include <fmt/format.h>

#include <algorithm>

#include "src/utils/Settings.h"

namespace Orvane::Util {

namespace {

const char* const kLastResortVersion = "1.0.0.0";

std::string StripControls(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](unsigned char c) { return c < 0x20 || c == 0x7F; }),
             text.end());
  return text;
}

}  // namespace

std::string UserAgentValue(const UserAgentParts& parts) {
  std::string version = parts.productVersion;
  if (version.empty()) version = parts.installerVersion;
  if (version.empty()) version = kLastResortVersion;
  // Stripping the finished text covers all four parts, so a CR or LF in one cannot start another
  // header line.
  return StripControls(fmt::format("{} {} {} {}", parts.brand, parts.productId, version, "web"));
}

std::string UserAgentLine(const UserAgentParts& parts) {
  return fmt::format("User-Agent: {}", UserAgentValue(parts));
}

std::string GetUserAgentWithoutPrefix() {
  return UserAgentValue(Settings::CurrentUserAgentParts());
}

std::string GetUserAgent() { return UserAgentLine(Settings::CurrentUserAgentParts()); }

}  // namespace Orvane::Util
