#pragma once

#include <string>

namespace Orvane::Util {

// The facts a user agent is made of, as the settings hold them.
struct UserAgentParts {
  std::string brand;
  std::string productId;
  std::string productVersion;
  std::string installerVersion;
};

// "<brand> <productId> <version> web", the version productVersion, else installerVersion, else
// "1.0.0.0"; control characters are dropped so that the text is safe as a header value. Reads no
// setting.
std::string UserAgentValue(const UserAgentParts& parts);
// "User-Agent: " + UserAgentValue(parts).
std::string UserAgentLine(const UserAgentParts& parts);

// UserAgentValue of the settings BRAND, PRODUCT_ID, PRODUCT_VERSION and INSTALLER_VERSION.
std::string GetUserAgentWithoutPrefix();
// "User-Agent: " + GetUserAgentWithoutPrefix().
std::string GetUserAgent();

}  // namespace Orvane::Util
