/*
 * Runs a one-row table through AddSettingParams, so a configuration name set later shows in the
 * events filled after it.
 */
#include "src/logic/tracker/json/ConfigNameFiller.h"

#include "src/logic/tracker/json/FillerParams.h"

namespace Orvane {
namespace {

constexpr SettingParam kParams[] = {
    {"WI_CONFIG_NAME", Settings::ID::CONFIG_NAME, "CONFIG_FROM_INSTALLER"},
};

}  // namespace

void ConfigNameFiller::appendParams(Tracking::Instant::Event& event) {
  AddSettingParams(event, kParams);
}

}  // namespace Orvane
