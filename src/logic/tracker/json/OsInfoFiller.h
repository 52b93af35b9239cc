#pragma once

#include "src/logic/tracker/json/IDataFiller.h"

namespace Orvane {

// "OS_BITS", "OS_EDITION", "OS_NAME" and "OS_VERSION" of the running system, read once per process.
class OsInfoFiller : public virtual IDataFiller {
 public:
  void appendParams(Tracking::Instant::Event& event) override;
};

}  // namespace Orvane
