/*
 * Describes its parameter as a table row of name, setting and fallback, which AddSettingParams
 * applies to the event.
 */
#include "src/logic/tracker/json/VisitorIdFiller.h"

#include "src/logic/tracker/json/FillerParams.h"

namespace Orvane {
namespace {

constexpr SettingParam kParams[] = {
    {"VISITORID", Settings::ID::VISITOR_ID, ""},
};

}  // namespace

void VisitorIdFiller::appendParams(Tracking::Instant::Event& event) {
  AddSettingParams(event, kParams);
}

}  // namespace Orvane
