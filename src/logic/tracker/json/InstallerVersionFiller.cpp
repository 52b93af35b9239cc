/*
 * Passes a one-row table to AddSettingParams, so an event that already carries its own "VERSION"
 * keeps it.
 */
#include "src/logic/tracker/json/InstallerVersionFiller.h"

#include "src/logic/tracker/json/FillerParams.h"

namespace Orvane {
namespace {

constexpr SettingParam kParams[] = {
    {"VERSION", Settings::ID::INSTALLER_VERSION, "1.0.0.0"},
};

}  // namespace

void InstallerVersionFiller::appendParams(Tracking::Instant::Event& event) {
  AddSettingParams(event, kParams);
}

}  // namespace Orvane
