#pragma once

#include <string>

#include "src/logic/logic/DownloadItem.h"

namespace Orvane {

// The controller's door to the download manager. Every outcome of a request arrives later as a
// StartDownload, UpdateProgressDownload, FinishDownload or FailDownload event on the controller's
// event loop. Called on the controller's logic thread.
class IDownloadAdapter {
 public:
  virtual ~IDownloadAdapter() = default;
  // Accepts a request; an empty path asks for the default destination.
  virtual void download(DownloadItem item) = 0;
  // Schedules the download of that URL again, ahead of new downloads.
  virtual void retryDownload(const std::string& url) = 0;
};

}  // namespace Orvane
