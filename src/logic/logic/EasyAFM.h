#pragma once

#include <boost/intrusive_ptr.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "App/AssetFetchManager/AssetFetchManager.h"
#include "App/AssetFetchManager/IRemoteResource.h"
#include "App/AssetFetchManager/ResourceDescriptor.h"
#include "platform/tracking/IApplicationTracker.h"
#include "src/logic/logic/EventLoop.h"
#include "src/logic/logic/IDownloadAdapter.h"

namespace Orvane {

// The controller's download adapter over the download manager: each request becomes a resource of
// the manager's main scheduler, and the resource's state changes become StartDownload,
// UpdateProgressDownload, FinishDownload and FailDownload events on the controller's event loop.
// A finished file must pass a size check (when the size is known), a content check by type
// (PNG signature, "BZh11", one JSON value) and, when the request names one, its Sha256 before it
// counts as downloaded; these checks run on the manager's threads. A file that fails is removed at
// once and the reason logged; a file of another digest fails as Corrupted. A rejected request
// is kept as failed as Corrupted, so a later request for its URL fails too. A configuration or
// splash image larger than its DownloadBounds is stopped in transfer and fails without retries.
//
// Requests for a URL that an earlier request is fetching are joined to it: they get that
// request's outcome, finish or failure, with their own type, id and URL, and never a start or
// progress event. download, retryDownload, findItem, the constructor and the destructor run on
// the logic thread; notifications come on the manager's threads. Never throws out of a call.
class EasyAFM final : public IDownloadAdapter, private virtual App::IRemoteResourceEventHandler {
 public:
  struct Options {
    // PEM file of the certificate authorities to trust; empty = the system's store.
    std::string caBundlePath;
    // Waits of the manager's paced retries (after 2 and after 10 failed retries in a row).
    std::chrono::milliseconds slowPacingWait{5000};
    std::chrono::milliseconds verySlowPacingWait{60000};
    // Receives the manager's connection metrics; empty = dropped.
    boost::intrusive_ptr<Tracking::IApplicationTracker> applicationTracker;
  };

  // Creates and starts the download manager. Throws std::runtime_error when it cannot start.
  explicit EasyAFM(std::shared_ptr<EventLoop> loop);
  EasyAFM(std::shared_ptr<EventLoop> loop, const Options& options);
  // Stops the manager's downloads and threads. The event loop is its owner's to stop.
  ~EasyAFM() override;
  EasyAFM(const EasyAFM&) = delete;
  EasyAFM& operator=(const EasyAFM&) = delete;

  void download(DownloadItem item) override;
  void retryDownload(const std::string& url) override;

  // A copy of the first request for `url` as last updated; a default item when there is none.
  DownloadItem findItem(const std::string& url) const;

 private:
  // What keeps one request's descriptor and bundle alive: the manager holds them by address.
  struct ResourceBundleHolder {
    std::shared_ptr<App::ResourceDescriptor> descriptor;
    std::shared_ptr<App::ResourceDescriptorBundle> bundle;
    App::IRemoteResource* resource = nullptr;  // null until registered and for joined requests
  };
  using Entries = std::map<std::shared_ptr<ResourceBundleHolder>, DownloadItem>;

  void onStateChanged(App::IRemoteResource::State state,
                      const App::ResourceDescriptorBundle* bundle) override;

  void createDownloadManager(const Options& options);
  // True when the request was joined to an earlier one for its URL (answered or waiting).
  bool handleSameResource(DownloadItem& item);
  std::shared_ptr<ResourceBundleHolder> makeResourceBundleHolder(const DownloadItem& item);
  // Posts `Event` with `done` for the entry `own` and with `done`'s path and state for every
  // request joined to its URL. REQUIRES: mutex_ held.
  template <class Event>
  void fanOut(const ResourceBundleHolder* own, const DownloadItem& done);
  // Marks the entry `own`, whose finished file was rejected and removed, as failed as corrupted.
  // REQUIRES: mutex_ held.
  void recordRejection(const ResourceBundleHolder* own);
  // REQUIRES: mutex_ held.
  Entries::iterator findByUrl(const std::string& url, bool withResource);

  std::unique_ptr<App::AssetFetchManager> manager_;
  std::shared_ptr<EventLoop> loop_;
  Entries entries_;
  // Guards entries_ and their items; never held while calling into the manager.
  mutable std::mutex mutex_;
};

}  // namespace Orvane
