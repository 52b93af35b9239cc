#pragma once

#include "src/logic/tracker/json/IDataFiller.h"

namespace Orvane {

// "SID": the session identifier, a random version-4 UUID ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx",
// lowercase) made once per process, the first time any thread needs it.
class SidFiller : public virtual IDataFiller {
 public:
  void appendParams(Tracking::Instant::Event& event) override;
};

}  // namespace Orvane
