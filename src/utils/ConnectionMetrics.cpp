/*
 * Moves the parameter map into the networking module's appendEffectiveUrlParts and returns the map
 * that comes back.
 */
#include "src/utils/ConnectionMetrics.h"

#include <utility>

#include "platform/networking/EffectiveUrlParts.h"

namespace Orvane::Util {

std::map<std::string, std::string> AppendConnectionMetricsParams(
    std::map<std::string, std::string> params) {
  return Networking::appendEffectiveUrlParts(std::move(params));
}

}  // namespace Orvane::Util
