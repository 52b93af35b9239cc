#pragma once

#include "src/logic/tracker/json/IDataFiller.h"

namespace Orvane {

// "BUNDLE_NAME" and "BUNDLE_VERSION": their settings, "UNDEFINED" when unset.
class BundleInfoFiller : public virtual IDataFiller {
 public:
  void appendParams(Tracking::Instant::Event& event) override;
};

}  // namespace Orvane
