#pragma once

#include <string>

#include "App/AssetFetchManager/ResourceDescriptor.h"

namespace Orvane::App {

// Hears every failed request of a download (transport failure or an HTTP status that is not a
// success) and may turn it into a cancellation. Called on a download worker thread.
class IErrorHandler {
 public:
  // The networking ErrorCode when it is 1..16, else Other (also for an HTTP status failure).
  enum DownloaderErrorCode : int { Other = 17 };

  virtual ~IErrorHandler() = default;
  // `status` is the HTTP status (0 when none arrived), `message` its status line or the transport
  // error's text. True: treat the failure as a cancellation.
  virtual bool onError(const ResourceDescriptor* descriptor, DownloaderErrorCode code, int status,
                       const std::string& message) = 0;
};

}  // namespace Orvane::App
