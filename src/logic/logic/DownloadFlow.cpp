/*
 * Takes product downloads from request to result and turns download events into item state,
 * tracking events and splash updates. Request and Retry check the URL and hand it to the download
 * adapter; the On... handlers then find the product by the download's id and change it only when
 * its Move accepts the new status. Counters, the run's state and the retry prompt are shared
 * through ControllerContext. When the last product is downloaded while the run is installing,
 * control passes to InstallFlow.
 */
#include "src/logic/logic/DownloadFlow.h"

#include <glog/logging.h>

#include <boost/filesystem/operations.hpp>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>

#include "platform/networking/LogSafe.h"
#include "platform/networking/Url.h"
#include "platform/networking/UrlPolicy.h"
#include "src/logic/logic/ElapsedMilliseconds.h"
#include "src/logic/logic/Events.h"
#include "src/logic/logic/InstallFlow.h"
#include "src/utils/UrlFileName.h"

namespace Orvane {
namespace {

using Clock = ControllerContext::Clock;

constexpr const char* kIncorrectUrl = "Incorrect URL";
// Splash images are read whole into memory; a larger file keeps the page's default image.
constexpr std::uintmax_t kMaxImageBytes = DownloadBounds::kImageBytes;

std::int64_t Elapsed(Clock::time_point since) { return ElapsedMilliseconds(since, Clock::now()); }

// Bytes per millisecond, integer division.
std::string Speed(std::uint64_t bytes, std::int64_t milliseconds) {
  // A zero or negative duration gives "0" instead of dividing by zero. 3,000,000 bytes in 2,000 ms
  // give "1500"; 900 bytes in 1,000 ms round down to "0".
  return std::to_string(milliseconds > 0 ? bytes / static_cast<std::uint64_t>(milliseconds) : 0);
}

// Product images are run with administrator rights: fetched only from servers the run may reach,
// and only disk images.
bool IsAcceptedProductUrl(const std::string& url) {
  if (!Networking::IsAllowedUrl(Networking::Url(url), Networking::ProcessTargetRule())) {
    return false;
  }
  try {
    return Util::ValidateResourceByExt(url, DownloadType::PRODUCT);
  } catch (const std::exception&) {
    // The extension check can throw as well as return false. Both count as a refusal, so callers
    // have one failure path to handle.
    return false;
  }
}

// The whole file, or nothing when it cannot be read or is too large to be an image.
std::string ReadImage(const boost::filesystem::path& file) {
  // With an error_code, a missing or unreadable file becomes a value to test instead of an
  // exception that would leave the event handler.
  boost::system::error_code error;
  const auto size = boost::filesystem::file_size(file, error);
  if (error || size > kMaxImageBytes) {
    LOG(WARNING) << "Splash image not used: " << file.string();
    return {};
  }
  std::ifstream stream(file.string(), std::ios::binary);
  // If the file could not be opened, the first iterator already equals the end iterator and the
  // result is an empty string, the same as for a rejected size.
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

}  // namespace

FailureTexts TextsOf(const DownloadState& state) {
  // An error that has no text of its own is reported as kIncorrectUrl, so the download text is not
  // left empty.
  std::string download = App::IRemoteResource::downloadErrorToString(state.error);
  return {App::IRemoteResource::networkErrorToString(state.networkError),
          download.empty() ? kIncorrectUrl : download};
}

std::string LoggableUrl(const std::string& url) {
  // Text that does not parse has no URL parts to redact, so the raw string goes through LogSafeUrl
  // instead.
  const Networking::Url parsed(url, Networking::Url::ParsingMode::Reference);
  return parsed.isValid() ? parsed.toRedactedString() : Core::LogSafeUrl(url);
}

DownloadFlow::DownloadFlow(ControllerContext& context, InstallFlow& installs)
    : context_(context), installs_(installs) {}

void DownloadFlow::Request(const InstallerItem& item) { RequestDownload(item, false); }

void DownloadFlow::Retry(InstallerItem& item) {
  // The move comes before any side effect: when the item is not in a state that can be retried,
  // its file stays and nothing is requested.
  if (!item.Move(StatusChange::kDownloadRetried)) {
    return;
  }
  // A partial file would be taken for the download.
  boost::system::error_code ignored;
  // A file that is absent or cannot be removed does not stop the retry.
  boost::filesystem::remove(item.localPath, ignored);
  // Set before the request, so that a retry refused for its URL is timed from here and not from
  // the earlier attempt.
  item.startTime = Clock::now();
  RequestDownload(item, true);
}

void DownloadFlow::RequestDownload(const InstallerItem& item, bool again) {
  if (!IsAcceptedProductUrl(item.url)) {
    LOG(ERROR) << "Refused product URL of " << item.id << ": " << LoggableUrl(item.url);
    // Posted to the loop, not handled in place, so the caller finishes its own work before the
    // failure is processed. The adapter is not involved for a refused URL.
    context_.loop.postEvent<FailDownload>(
        DownloadItem(DownloadType::PRODUCT, item.id, item.url, item.localPath));
  } else if (again) {
    // A retry names the download by its URL alone; the id, path and digest are passed only with
    // the first request below.
    context_.downloads.retryDownload(item.url);
  } else {
    context_.downloads.download(
        DownloadItem(DownloadType::PRODUCT, item.id, item.url, item.localPath, false, item.sha256));
  }
}

void DownloadFlow::OnStarted(const DownloadItem& download) {
  if (download.type == DownloadType::CONFIG) {
    context_.Track("CONFIG_DOWNLOAD_STARTED");
  } else if (download.type == DownloadType::IMAGE) {
    context_.Track("IMAGE_DOWNLOAD_STARTED",
                   {{"IMAGE_TYPE", download.id}, {"IMAGE_LINK", LoggableUrl(download.url)}});
  } else if (download.type == DownloadType::PRODUCT) {
    // The exchange returns the old flag, so this block runs for the first product start only.
    // Later products and retries leave the bundle's clock alone, and the bundle's elapsed time
    // therefore includes them.
    if (!std::exchange(bundleStarted_, true)) {
      context_.firstDownloadStartTime = Clock::now();
      context_.Track("BUNDLE_DOWNLOAD_STARTED", {{"TOTAL_SIZE", "0"}});
    }
    InstallerItem* item = context_.bundle.Find(download.id);
    if (!item || !item->Move(StatusChange::kDownloadRunning)) {
      return;
    }
    context_.Track("PRODUCT_DOWNLOAD_STARTED", {{"PRODUCT_NAME", item->id}, {"TOTAL_SIZE", "0"}});
    item->totalBytes = download.state.totalBytes;
    item->downloadedBytes = download.state.downloadedBytes;
    // Replaces any earlier start time, so the time reported for the product runs from the actual
    // start of the transfer, without the wait after the request.
    item->startTime = Clock::now();
  }
}

void DownloadFlow::OnProgress(const DownloadItem& download) {
  if (download.type != DownloadType::PRODUCT) {
    return;
  }
  InstallerItem* item = context_.bundle.Find(download.id);
  // Progress for an item that may no longer count as running is dropped here, before it can
  // overwrite the byte counts or move the bar.
  if (!item || !item->Move(StatusChange::kDownloadRunning)) {
    return;
  }
  item->totalBytes = download.state.totalBytes;
  item->downloadedBytes = download.state.downloadedBytes;
  // The byte counts above are kept in every state, but the bar moves only while the run is
  // installing.
  if (context_.state == State::INSTALLING) {
    context_.splash.UpdateProgress(context_.bundle.DownloadPercent(download.state.progress));
  }
}

void DownloadFlow::OnFinished(const DownloadItem& download) {
  if (download.type == DownloadType::IMAGE) {
    context_.Track(
        "IMAGE_DOWNLOAD_COMPLETED",
        {{"IMAGE_TYPE", download.id}, {"TOTAL_SIZE", std::to_string(download.state.totalBytes)}});
    // An image that could not be read or was too large arrives here as an empty string.
    context_.splash.SetProgressImage(PageOf(download.id), ReadImage(download.path));
  } else if (download.type == DownloadType::PRODUCT) {
    InstallerItem* item = context_.bundle.Find(download.id);
    // The item must be marked as downloaded before FinishProduct runs, because AllDownloaded is
    // asked there and has to count this item too.
    if (item && item->Move(StatusChange::kDownloaded)) {
      FinishProduct(*item, download);
    }
  }
}

void DownloadFlow::FinishProduct(InstallerItem& item, const DownloadItem& download) {
  item.totalBytes = download.state.totalBytes;
  item.downloadedBytes = download.state.downloadedBytes;
  // A request joined to another for the same URL shares that request's file.
  if (!download.path.empty()) {
    item.localPath = download.path;
  }
  const std::int64_t t = Elapsed(item.startTime);
  context_.Track("PRODUCT_DOWNLOAD_FINISHED",
                 {{"PRODUCT_NAME", item.id},
                  {"TOTAL_SIZE", std::to_string(download.state.totalBytes)},
                  {"ERROR_COUNT", std::to_string(item.downloadErrorCount)},
                  {"TIME_ELAPSED", std::to_string(t)},
                  {"AVERAGE_SPEED", Speed(download.state.totalBytes, t)}});
  if (context_.bundle.AllDownloaded()) {
    ReportBundleFinished();
    return;
  }
  // The last product to settle may be one that finished: a failed one still needs the offer, but
  // only once no product is downloading any more.
  const InstallerItem* failed = context_.bundle.FirstFailedDownload();
  if (failed && !context_.bundle.Any(InstallerStatus::DOWNLOADING)) {
    OfferRetry(*failed);
  }
}

void DownloadFlow::ReportBundleFinished() {
  const std::uint64_t sum = context_.bundle.TotalBytes();
  LOG(INFO) << "All products downloaded";
  const std::int64_t b = Elapsed(context_.firstDownloadStartTime);
  context_.Track("BUNDLE_DOWNLOAD_FINISHED",
                 {{"TOTAL_SIZE", std::to_string(sum)},
                  {"ERROR_COUNT", std::to_string(context_.totalDownloadErrorCount)},
                  {"TIME_ELAPSED", std::to_string(b)},
                  {"AVERAGE_SPEED", Speed(sum, b)}});
  // Sent in whatever state the run is, unlike the updates in OnProgress, so the bar is full even
  // if the last progress event stopped short of the end.
  context_.splash.UpdateProgress(100);
  if (context_.state == State::INSTALLING) {
    installs_.RunPass();
  }
}

void DownloadFlow::OnFailed(const DownloadItem& download) {
  if (download.type == DownloadType::IMAGE) {
    const FailureTexts texts = TextsOf(download.state);
    context_.splash.SetDefaultProgressImage(PageOf(download.id));
    context_.Track("IMAGE_DOWNLOAD_FAILED", {{"CURL_ERROR", texts.network},
                                             {"DOWNLOAD_ERROR", texts.download},
                                             {"IMAGE_TYPE", download.id}});
  } else if (download.type == DownloadType::PRODUCT) {
    InstallerItem* item = context_.bundle.Find(download.id);
    if (item && item->Move(StatusChange::kDownloadFailed)) {
      FailProduct(*item, download.state);
    }
  }
}

void DownloadFlow::FailProduct(InstallerItem& item, const DownloadState& state) {
  const FailureTexts texts = TextsOf(state);
  // Both counters go up before anything is tracked, so a product's first failure is reported with
  // an ERROR_COUNT of 1.
  ++item.downloadErrorCount;
  ++context_.totalDownloadErrorCount;
  // A start time still at its default means no start was recorded for this item, for example
  // because its URL was refused at the first request. The bundle's start is used then.
  const std::int64_t t = Elapsed(
      item.startTime > Clock::time_point{} ? item.startTime : context_.firstDownloadStartTime);
  context_.Track("PRODUCT_DOWNLOAD_ERROR",
                 {{"PRODUCT_NAME", item.id},
                  {"ERROR_COUNT", std::to_string(item.downloadErrorCount)},
                  {"TIME_ELAPSED", std::to_string(t)},
                  {"AVERAGE_SPEED", Speed(item.downloadedBytes, t)},
                  {"CURL_ERROR", texts.network},
                  {"DOWNLOAD_ERROR", texts.download}});
  ReportBundleFailed(texts);
  // A full disk is asked about at once, even while other products are downloading, and this
  // question replaces the retry offer. If MissingRoom finds no shortfall, the failure is treated
  // like any other.
  if (state.error == DownloadError::NoSpaceLeft) {
    if (const auto shortfall = installs_.MissingRoom()) {
      installs_.AskForRoom(*shortfall);
      return;
    }
  }
  // With products A and B, A failing while B is downloading makes no offer here. When B settles,
  // the offer is made by FinishProduct if B succeeded, or by this line if B failed too.
  if (!context_.bundle.Any(InstallerStatus::DOWNLOADING)) {
    OfferRetry(item);
  }
}

// Reported once every product has failed.
void DownloadFlow::ReportBundleFailed(const FailureTexts& texts) {
  const Bundle::FailedDownloads failed = context_.bundle.Failed();
  // With three products, the first two failures return here and the third sends the event,
  // carrying the error texts of that last failure. No flag is kept: if a retry fails and all three
  // are failed again, the event is sent again.
  if (failed.count != context_.bundle.Size()) {
    return;
  }
  const std::int64_t b = Elapsed(context_.firstDownloadStartTime);
  context_.Track("BUNDLE_DOWNLOAD_ERROR",
                 {{"DOWNLOADED_SIZE", std::to_string(failed.downloadedBytes)},
                  {"TOTAL_SIZE", std::to_string(failed.totalBytes)},
                  {"ERROR_COUNT", std::to_string(context_.totalDownloadErrorCount)},
                  {"TIME_ELAPSED", std::to_string(b)},
                  {"AVERAGE_SPEED", Speed(failed.downloadedBytes, b)},
                  {"CURL_ERROR", texts.network},
                  {"DOWNLOAD_ERROR", texts.download}});
}

void DownloadFlow::OfferRetry(const InstallerItem& item) {
  // The prompt decides from whether the run is installing, and AskRetry acts on the answer. The
  // popup is shown only when the prompt gives up.
  context_.AskRetry(context_.prompt.DownloadFailed(context_.state == State::INSTALLING), item,
                    [this] { ShowNoConnectionPopup(); });
}

void DownloadFlow::OnInstallPage() {
  if (!context_.prompt.DownloadRetryWaiting()) {
    return;
  }
  // The failed item is looked up again, since the one that caused the waiting offer may have
  // changed status meanwhile. With no failed download left, nothing is asked.
  if (const InstallerItem* failed = context_.bundle.FirstFailedDownload()) {
    OfferRetry(*failed);
  }
}

void DownloadFlow::ShowNoConnectionPopup() {
  context_.Track("NO_CONNECTION_POPUP_SHOWN");
  context_.splash.ShowNoConnectionError();
}

}  // namespace Orvane
