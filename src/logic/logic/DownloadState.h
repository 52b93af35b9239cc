#pragma once

#include <cstdint>
#include <string>

#include "platform/networking/Error.h"

namespace Orvane {

// Where a download stands, as the download manager last reported it.
struct DownloadStatus {
  enum Value : int {
    None = 0,
    Downloading = 1,
    Available = 2,
    TryAgain = 3,  // failed; the manager retries by itself
    Error = 4,     // failed for good
  };
};

// Why a download failed.
struct DownloadError {
  enum Value : int {
    None = 0,
    GeneralError = 1,
    Cancelled = 2,
    Corrupted = 3,
    InternetConnectionLost = 4,
    NoSpaceLeft = 5,
  };
};

// A download's state: what the download adapter copies from the manager's notification into the
// request before it posts an event. A new state has status and error 0, network error
// NOT_INITIALIZED with an empty message, progress 0 and no bytes.
struct DownloadState {
  int status = DownloadStatus::None;
  int error = DownloadError::None;
  Networking::Error networkError;
  double progress = 0;  // 0..1
  std::uint64_t downloadedBytes = 0;
  std::uint64_t totalBytes = 0;
};

// The name of a download error ("NoSpaceLeft"); empty for None and for values without a name.
std::string DownloadErrorName(int error);
// The name of the network error's code ("CONNECTION_FAILURE"), never its message; empty for codes
// without a name.
std::string NetworkErrorName(const Networking::Error& error);

}  // namespace Orvane
