#pragma once

#include "src/logic/tracker/json/IDataFiller.h"

namespace Orvane {

// "VISITORID": the setting VISITOR_ID, empty when unset.
class VisitorIdFiller : public virtual IDataFiller {
 public:
  void appendParams(Tracking::Instant::Event& event) override;
};

}  // namespace Orvane
