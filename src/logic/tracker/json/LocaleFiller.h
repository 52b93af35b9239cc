#pragma once

#include "src/logic/tracker/json/IDataFiller.h"

namespace Orvane {

// "LANGUAGE": the current locale when it is one of the translations' locales, else the default
// locale.
class LocaleFiller : public virtual IDataFiller {
 public:
  void appendParams(Tracking::Instant::Event& event) override;
};

}  // namespace Orvane
