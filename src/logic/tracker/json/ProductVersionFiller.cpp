/*
 * Describes its parameter as a table row of name, setting and fallback version, which
 * AddSettingParams applies to the event.
 */
#include "src/logic/tracker/json/ProductVersionFiller.h"

#include "src/logic/tracker/json/FillerParams.h"

namespace Orvane {
namespace {

constexpr SettingParam kParams[] = {
    {"PRODUCT_VERSION", Settings::ID::PRODUCT_VERSION, "1.0.0.0"},
};

}  // namespace

void ProductVersionFiller::appendParams(Tracking::Instant::Event& event) {
  AddSettingParams(event, kParams);
}

}  // namespace Orvane
