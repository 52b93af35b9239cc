#pragma once

#include <string>

#include "src/logic/logic/IUrlGenerator.h"

namespace Orvane {

// The configured CONFIG_URL, used as it is, or, when it ends in "-TAIL_WITH_ARGS-", the text before
// the marker with a query describing this installer, machine and user. Every query value is
// percent-encoded by the URL type, so no setting or identifier can add or change a parameter.
// Stateless: reads Settings at each call. Runs on the calling thread.
class ConfigUrlGenerator : public IUrlGenerator {
 public:
  // A static URL stores "CONFIG_FROM_STATIC" under CONFIG_NAME and is returned unchanged. A marker
  // URL is stored back under CONFIG_URL in its final form. A base that is not an http(s) URL with
  // a host is returned without the marker, stored nowhere and not reported here.
  std::string GenerateUrl(const std::string& visitorId) const override;
};

}  // namespace Orvane
