/*
 * Both helpers only add: try_emplace leaves an existing key's value alone, so what the event
 * brought wins.
 */
#include "src/logic/tracker/json/FillerParams.h"

#include <utility>

namespace Orvane {

void AddParamIfAbsent(Tracking::Instant::Event& event, const std::string& key, std::string value) {
  event.params.try_emplace(key, std::move(value));
}

void AddSettingParams(Tracking::Instant::Event& event, std::span<const SettingParam> params) {
  for (const SettingParam& param : params) {
    // The setting is read before the key is checked, so a throwing read leaves the earlier rows
    // added.
    AddParamIfAbsent(event, param.key, Settings::Get<std::string>(param.id, param.fallback));
  }
}

}  // namespace Orvane
