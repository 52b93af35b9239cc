#pragma once

#include "src/logic/tracker/json/IDataFiller.h"

namespace Orvane {

// "PRODUCT_VERSION": the setting PRODUCT_VERSION, "1.0.0.0" when unset.
class ProductVersionFiller : public virtual IDataFiller {
 public:
  void appendParams(Tracking::Instant::Event& event) override;
};

}  // namespace Orvane
