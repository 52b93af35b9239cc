#pragma once

#include <string>

#include "src/logic/logic/DownloadItem.h"

namespace Orvane {

// The controller's door to the download manager. Every outcome of a request arrives later as a
// StartDownload, UpdateProgressDownload, FinishDownload or FailDownload event on the controller's
// event loop, carrying the request (its type, id and url as given, its destination, and the state
// of the last notification). Every attempt of an accepted request ends in exactly one
// FinishDownload or FailDownload for that request, also when it shares its URL with another
// request; the controller relies on it to know when no product is downloading any more. Called on
// the controller's logic thread; never throws.
class IDownloadAdapter {
 public:
  virtual ~IDownloadAdapter() = default;
  // Accepts a request; an empty path asks for the default destination.
  virtual void download(DownloadItem item) = 0;
  // Schedules the download of that URL again, ahead of new downloads. The caller removes a partial
  // file first: an existing destination file is accepted without a new download.
  virtual void retryDownload(const std::string& url) = 0;
};

}  // namespace Orvane
