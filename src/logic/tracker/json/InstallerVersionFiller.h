#pragma once

#include "src/logic/tracker/json/IDataFiller.h"

namespace Orvane {

// "VERSION": the setting INSTALLER_VERSION, "1.0.0.0" when unset.
class InstallerVersionFiller : public virtual IDataFiller {
 public:
  void appendParams(Tracking::Instant::Event& event) override;
};

}  // namespace Orvane
