#pragma once

#include "src/logic/tracker/json/IDataFiller.h"

namespace Orvane {

// "BUNDLE_ID": the setting PRODUCT_ID, empty when unset.
class ProductIdFiller : public virtual IDataFiller {
 public:
  void appendParams(Tracking::Instant::Event& event) override;
};

}  // namespace Orvane
