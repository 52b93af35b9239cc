/*
 * Builds the set of fillers that a tracker then runs over each event through the IDataFiller
 * interface.
 */
#include "src/logic/tracker/json/DataFillers.h"

#include "src/logic/tracker/json/BundleInfoFiller.h"
#include "src/logic/tracker/json/ConfigNameFiller.h"
#include "src/logic/tracker/json/InstallerVersionFiller.h"
#include "src/logic/tracker/json/LocaleFiller.h"
#include "src/logic/tracker/json/OsInfoFiller.h"
#include "src/logic/tracker/json/ProductIdFiller.h"
#include "src/logic/tracker/json/ProductVersionFiller.h"
#include "src/logic/tracker/json/SidFiller.h"
#include "src/logic/tracker/json/VisitorIdFiller.h"

namespace Orvane {

// The set compares pointers, not filler types, so a second call on a filled set adds nine more
// instead of being ignored; JsonStatisticsTracker clears its set first. The duplicates would find
// their keys present and add nothing.
void RegisterFillers(DataFillers& fillers) {
  fillers.insert(std::make_unique<BundleInfoFiller>());
  fillers.insert(std::make_unique<ConfigNameFiller>());
  fillers.insert(std::make_unique<InstallerVersionFiller>());
  fillers.insert(std::make_unique<LocaleFiller>());
  fillers.insert(std::make_unique<OsInfoFiller>());
  fillers.insert(std::make_unique<ProductIdFiller>());
  fillers.insert(std::make_unique<ProductVersionFiller>());
  fillers.insert(std::make_unique<SidFiller>());
  fillers.insert(std::make_unique<VisitorIdFiller>());
}

}  // namespace Orvane
