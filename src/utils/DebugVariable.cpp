/*
 * Reads an environment variable and passes its value on only in a debug run.
 */
#include "src/utils/DebugVariable.h"

#include <glog/logging.h>

#include <cstdlib>

#include "src/utils/Settings.h"

namespace Orvane::Util {

std::optional<std::string> DebugOnlyVariable(const char* name) {
  const char* value = std::getenv(name);
  // Tested before the setting, so an unset or empty variable logs no warning.
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  if (!Settings::Get<bool>(Settings::ID::DEBUG, false)) {
    LOG(WARNING) << name << " ignored: it is read only with --debug";
    return std::nullopt;
  }
  return std::string(value);
}

}  // namespace Orvane::Util
