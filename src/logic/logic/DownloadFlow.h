#pragma once

#include <string>

#include "src/logic/logic/ControllerContext.h"
#include "src/logic/logic/DownloadItem.h"

namespace Orvane {

class InstallFlow;

// The texts a failed download is reported with.
struct FailureTexts {
  std::string network;
  std::string download;
};
FailureTexts TextsOf(const DownloadState& state);

// A URL as it may be logged or reported: without its user-info part, and one line whatever it
// holds.
std::string LoggableUrl(const std::string& url);

// The controller's handling of product and splash-image downloads: requests, byte counts and
// statuses, the install page's percent, the bundle's download reports, the start of the installs
// once every product is downloaded, and for failed products what the RetryPrompt decides (the retry
// dialog, then the no-connection message); a product that failed for want of room asks for room
// instead (the disk-space dialog, whose Try Again retries it). Runs on the controller's logic
// thread.
class DownloadFlow {
 public:
  DownloadFlow(ControllerContext& context, InstallFlow& installs);
  DownloadFlow(const DownloadFlow&) = delete;
  DownloadFlow& operator=(const DownloadFlow&) = delete;

  // Requests the product's image; a URL that is refused fails it at once, on every attempt.
  void Request(const InstallerItem& item);
  // Starts a failed product's download again, from scratch.
  void Retry(InstallerItem& item);

  // The download events of products and images (the configuration's start too).
  void OnStarted(const DownloadItem& download);
  void OnProgress(const DownloadItem& download);
  void OnFinished(const DownloadItem& download);
  void OnFailed(const DownloadItem& download);

  // The install page is shown: a retry that waited for it is offered now.
  void OnInstallPage();
  void ShowNoConnectionPopup();

 private:
  void FinishProduct(InstallerItem& item, const DownloadItem& download);
  void FailProduct(InstallerItem& item, const DownloadState& state);
  void ReportBundleFinished();
  void ReportBundleFailed(const FailureTexts& texts);
  // No product is downloading any more and one failed: asks the prompt what to do.
  void OfferRetry(const InstallerItem& item);
  void RequestDownload(const InstallerItem& item, bool again);

  ControllerContext& context_;
  InstallFlow& installs_;
  bool bundleStarted_ = false;
};

}  // namespace Orvane
