#pragma once

#include "src/logic/logic/ConfigJson.h"
#include "src/logic/logic/IConfigParserObserver.h"

namespace Orvane {

// Applies a validated configuration: writes its product values into Settings (the configuration's
// PRODUCT_VERSION also rebuilds USER_AGENT, right after it) and reports the rest (name, products,
// splash images, statistics) to the observer, on the calling thread.
class ConfigApplier {
 public:
  explicit ConfigApplier(IConfigParserObserver& observer);

  // Sections are handled in the byte order of their names (JSON objects keep their members
  // sorted); an unknown section is logged and skipped. REQUIRES: ConfigValidator passed `config`.
  void Apply(const ConfigJson::Json& config);

 private:
  IConfigParserObserver& observer_;
};

}  // namespace Orvane
