/*
 * Hands DeferredDownloadAdapter a factory that counts its runs and returns a recording adapter,
 * then sends three mixed requests and compares the count and the recorded texts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/installer/DeferredDownloadAdapter.h"

namespace Orvane {
namespace {

class RecordingAdapter final : public IDownloadAdapter {
 public:
  void download(DownloadItem item) override { calls.push_back("download " + item.id); }
  void retryDownload(const std::string& url) override { calls.push_back("retry " + url); }
  // One list for both kinds of request, so their order relative to each other shows.
  std::vector<std::string> calls;
};

// The download manager is made by the first request, once, and gets every request in order.
TEST(DeferredDownloadAdapterTest, MakesTheAdapterAtTheFirstRequestOnly) {
  int made = 0;
  // Held here too, so the calls can be read after the factory has handed the adapter out.
  auto real = std::make_shared<RecordingAdapter>();
  DeferredDownloadAdapter deferred([&] {
    ++made;
    return real;
  });
  // Checked before any request: a factory run by the constructor would still give 1 at the end.
  EXPECT_EQ(made, 0);
  deferred.download(DownloadItem(DownloadType::CONFIG, "config", "https://a.test/c.json"));
  deferred.retryDownload("https://a.test/c.json");
  deferred.download(DownloadItem(DownloadType::IMAGE, "PROGRESS", "https://a.test/p.png"));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(real->calls, (std::vector<std::string>{"download config", "retry https://a.test/c.json",
                                                   "download PROGRESS"}));
}

}  // namespace
}  // namespace Orvane
