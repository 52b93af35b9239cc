/*
 * Forwards both requests to one adapter, built by the factory on first use.
 */
#include "src/installer/DeferredDownloadAdapter.h"

#include <utility>

namespace Orvane {

DeferredDownloadAdapter::DeferredDownloadAdapter(Factory create) : create_(std::move(create)) {}

void DeferredDownloadAdapter::download(DownloadItem item) { adapter().download(std::move(item)); }

void DeferredDownloadAdapter::retryDownload(const std::string& url) {
  adapter().retryDownload(url);
}

IDownloadAdapter& DeferredDownloadAdapter::adapter() {
  // If the factory throws, adapter_ stays empty and the next request tries again.
  if (!adapter_) adapter_ = create_();
  return *adapter_;
}

}  // namespace Orvane
