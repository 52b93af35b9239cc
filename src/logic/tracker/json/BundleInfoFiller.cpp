/*
 * Hands a fixed two-row table to AddSettingParams, which reads the settings on each call, so an
 * event gets the values current at that moment.
 */
#include "src/logic/tracker/json/BundleInfoFiller.h"

#include "src/logic/tracker/json/FillerParams.h"

namespace Orvane {
namespace {

constexpr SettingParam kParams[] = {
    {"BUNDLE_NAME", Settings::ID::BUNDLE_NAME, "UNDEFINED"},
    {"BUNDLE_VERSION", Settings::ID::BUNDLE_VERSION, "UNDEFINED"},
};

}  // namespace

void BundleInfoFiller::appendParams(Tracking::Instant::Event& event) {
  AddSettingParams(event, kParams);
}

}  // namespace Orvane
