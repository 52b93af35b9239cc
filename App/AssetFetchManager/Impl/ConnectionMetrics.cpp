/*
 * Passes the by-value map on to the shared networking helper, moved so that it is not copied here.
 */
#include "App/AssetFetchManager/Impl/ConnectionMetrics.h"

#include <utility>

#include "platform/networking/EffectiveUrlParts.h"

namespace Orvane::App {

std::map<std::string, std::string> appendConnectionMetricsParams(
    std::map<std::string, std::string> info) {
  return Networking::appendEffectiveUrlParts(std::move(info));
}

}  // namespace Orvane::App
