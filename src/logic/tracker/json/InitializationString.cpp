#include "src/logic/tracker/json/InitializationString.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include "platform/networking/LogSafe.h"
#include "src/utils/Settings.h"

namespace Orvane {
namespace {

constexpr const char* kDefaultBuildName = "webinstaller";

// A "#" would start a piece of its own and a "=" would make the piece unreadable, which switches
// the analytics of the whole run off: both are written percent-encoded.
std::string PieceValue(const char* key, const std::string& value) {
  if (value.find_first_of("#=") == std::string::npos) return value;
  std::string escaped;
  for (const char c : value) {
    if (c == '#') {
      escaped += "%23";
    } else if (c == '=') {
      escaped += "%3D";
    } else {
      escaped += c;
    }
  }
  LOG(WARNING) << "Statistics parameter " << key << " holds \"#\" or \"=\"; sent as \""
               << Core::LogSafeText(escaped) << "\"";
  return escaped;
}

std::string SettingPieceValue(const char* key, Settings::ID id, const std::string& fallback) {
  return PieceValue(key, Settings::Get<std::string>(id, fallback));
}

}  // namespace

std::string GetInitializationString(const std::string& productKey) {
  return fmt::format("#PRODUCT_NAME={}#PRODUCT_KEY={}#PRODUCT_VENDOR={}#BUILD_NAME={}#USER_ID={}",
                     SettingPieceValue("PRODUCT_NAME", Settings::ID::PRODUCT_DISPLAY_NAME, {}),
                     PieceValue("PRODUCT_KEY", productKey), kStatisticsVendor,
                     SettingPieceValue("BUILD_NAME", Settings::ID::BUILD_NAME, kDefaultBuildName),
                     SettingPieceValue("USER_ID", Settings::ID::HARDWARE_ID, {}));
}

}  // namespace Orvane
