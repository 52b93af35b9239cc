#pragma once

#include <functional>
#include <memory>
#include <string>

#include "src/logic/logic/IDownloadAdapter.h"

namespace Orvane {

// A download adapter made by its first request instead of with the controller, so that the
// download manager's threads do not start before they have work (nor before the first window).
// Called on the controller's logic thread only, as every download adapter.
class DeferredDownloadAdapter final : public IDownloadAdapter {
 public:
  using Factory = std::function<std::shared_ptr<IDownloadAdapter>()>;

  explicit DeferredDownloadAdapter(Factory create);

  void download(DownloadItem item) override;
  void retryDownload(const std::string& url) override;

 private:
  IDownloadAdapter& adapter();

  Factory create_;
  std::shared_ptr<IDownloadAdapter> adapter_;
};

}  // namespace Orvane
