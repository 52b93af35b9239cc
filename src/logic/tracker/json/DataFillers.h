#pragma once

#include <memory>
#include <unordered_set>

#include "src/logic/tracker/json/IDataFiller.h"

namespace Orvane {

// The fillers a statistics tracker runs over every event; the set owns them. Their keys are
// disjoint, so the order in which they run does not matter.
using DataFillers = std::unordered_set<std::unique_ptr<IDataFiller>>;

// Inserts one new instance of each of the nine fillers: bundle information, configuration name,
// installer version, locale, operating system, product identifier, product version, session
// identifier and visitor identifier.
void RegisterFillers(DataFillers& fillers);

}  // namespace Orvane
