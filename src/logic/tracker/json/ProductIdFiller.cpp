/*
 * Describes its parameter as a table row of name, setting and fallback, which AddSettingParams
 * applies to the event.
 */
#include "src/logic/tracker/json/ProductIdFiller.h"

#include "src/logic/tracker/json/FillerParams.h"

namespace Orvane {
namespace {

constexpr SettingParam kParams[] = {
    {"BUNDLE_ID", Settings::ID::PRODUCT_ID, ""},
};

}  // namespace

void ProductIdFiller::appendParams(Tracking::Instant::Event& event) {
  AddSettingParams(event, kParams);
}

}  // namespace Orvane
