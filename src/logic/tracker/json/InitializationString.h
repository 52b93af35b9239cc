#pragma once

#include <string>

namespace Orvane {

// The vendor word of the installer's analytics.
inline constexpr const char* kStatisticsVendor = "Orvane";

// The common parameters of every event for the analytics tracker, as "#KEY=VALUE" pieces:
// PRODUCT_NAME (setting PRODUCT_DISPLAY_NAME, empty when unset), PRODUCT_KEY (`productKey`),
// PRODUCT_VENDOR (kStatisticsVendor), BUILD_NAME (setting BUILD_NAME, "webinstaller" when unset)
// and USER_ID (setting HARDWARE_ID, empty when unset). The tracker splits the text at every "#"
// and "=", so a value holding one is written with "%23" for "#" and "%3D" for "=" (logged as a
// warning); other values go in unchanged.
std::string GetInitializationString(const std::string& productKey);

}  // namespace Orvane
