/*
 * Splits the EFFECTIVE_URL entry of a transfer's info map into host, path and query entries for
 * tracking, and returns the map unchanged when that entry is absent or is no valid URI reference.
 */
#include "App/AssetFetchManager/Downloader/ConnectionMetrics.h"

#include <glog/logging.h>

#include "platform/networking/Url.h"

namespace Orvane::App {

std::map<std::string, std::string> appendConnectionMetricsParams(
    std::map<std::string, std::string> info) {
  const auto found = info.find("EFFECTIVE_URL");
  if (found == info.end()) return info;
  const Networking::Url url(found->second, Networking::Url::ParsingMode::Reference);
  if (!url.isValid()) {
    LOG(ERROR) << "Error on getConnectionMetricsParams: not a URI reference";
    return info;
  }
  info["SOURCE"] = url.hostAsWritten();
  info["URI"] = url.path();
  info["ARGS"] = url.query();
  return info;
}

}  // namespace Orvane::App
