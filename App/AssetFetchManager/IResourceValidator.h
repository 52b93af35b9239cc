#pragma once

#include "App/AssetFetchManager/ResourceDescriptor.h"

namespace Orvane::App {

// Judges local files of descriptors under UpdatePolicy::Validate: an existing localFile before
// downloading (a rejected one is downloaded again), and the file at moveDestination after a
// transfer (a rejected one is removed and the attempt ends Corrupted).
//
// Threads: called on download workers, several at once; implementations must be safe for
// concurrent use. Should not throw: an exception ends that attempt in Error.
class IResourceValidator {
 public:
  enum class Verdict : int {
    Acceptable = 0,
    NotAcceptable = 1,  // the only verdict that rejects the file
  };

  virtual ~IResourceValidator() = default;
  // `descriptor` is not owned and is valid for the call.
  virtual Verdict validate(const ResourceDescriptor* descriptor) = 0;
};

}  // namespace Orvane::App
