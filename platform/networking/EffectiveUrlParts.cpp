#include "platform/networking/EffectiveUrlParts.h"

#include <glog/logging.h>

#include "platform/networking/Url.h"

namespace Orvane::Networking {

std::map<std::string, std::string> appendEffectiveUrlParts(
    std::map<std::string, std::string> params) {
  const auto found = params.find("EFFECTIVE_URL");
  if (found == params.end()) return params;
  const Url url(found->second, Url::ParsingMode::Reference);
  if (!url.isValid()) {
    LOG(ERROR) << "Error on getConnectionMetricsParams: not a URI reference";
    return params;
  }
  params["SOURCE"] = url.hostAsWritten();
  params["URI"] = url.path();
  params["ARGS"] = url.query();
  return params;
}

}  // namespace Orvane::Networking
