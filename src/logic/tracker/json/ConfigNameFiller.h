#pragma once

#include "src/logic/tracker/json/IDataFiller.h"

namespace Orvane {

// "WI_CONFIG_NAME": the setting CONFIG_NAME, "CONFIG_FROM_INSTALLER" when unset.
class ConfigNameFiller : public virtual IDataFiller {
 public:
  void appendParams(Tracking::Instant::Event& event) override;
};

}  // namespace Orvane
