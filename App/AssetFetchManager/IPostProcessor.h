#pragma once

#include "App/AssetFetchManager/ResourceDescriptor.h"

namespace Orvane::App {

// Checks a freshly downloaded file (at moveDestination) of a descriptor with postProcess set.
// Called on a download worker thread. An exception fails the attempt for good.
class IPostProcessor {
 public:
  virtual ~IPostProcessor() = default;
  // True: the file is corrupted (it is then removed).
  virtual bool process(const ResourceDescriptor* descriptor) = 0;
};

}  // namespace Orvane::App
