#pragma once

#include "App/AssetFetchManager/ResourceDescriptor.h"

namespace Orvane::App {

// Judges local files under UpdatePolicy::Validate: an existing localFile before downloading, and
// the downloaded file after. Called on a download worker thread.
class IResourceValidator {
 public:
  virtual ~IResourceValidator() = default;
  // 1: the file is not acceptable; anything else accepts it.
  virtual int validate(const ResourceDescriptor* descriptor) = 0;
};

}  // namespace Orvane::App
