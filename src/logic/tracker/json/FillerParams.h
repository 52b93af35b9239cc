#pragma once

#include <span>
#include <string>

#include "Tracking/EventRelay/Event.h"
#include "src/utils/Settings.h"

namespace Orvane {

// Adds `key` with `value` unless the event already has `key`.
void AddParamIfAbsent(Tracking::Instant::Event& event, const std::string& key, std::string value);

// A filler parameter taken from a text setting, `fallback` when the setting is unset.
struct SettingParam {
  const char* key;
  Settings::ID id;
  const char* fallback;
};

// Adds each parameter from its setting (AddParamIfAbsent).
void AddSettingParams(Tracking::Instant::Event& event, std::span<const SettingParam> params);

}  // namespace Orvane
