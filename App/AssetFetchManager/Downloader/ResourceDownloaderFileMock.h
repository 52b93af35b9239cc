#pragma once

#include <atomic>

#include "App/AssetFetchManager/IResourceDownloader.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::App {

// Stands in for the HTTP downloader: "downloads" root / serverRelativePath by copying it in
// 128 KiB chunks, paced to `speedKiBPerSecond` (0 = as fast as possible), honouring cancellation
// and abort after every chunk. A path that would lead out of root (absolute, or with "..") fails
// the attempt. For trying out the manager without a server. Safe for concurrent use.
class ResourceDownloaderFileMock : public IResourceDownloader {
 public:
  ResourceDownloaderFileMock(ioPath root, int speedKiBPerSecond);

  ResultTask exec(const Task& task) const override;
  void abort() override { aborted_ = true; }
  // The source file's last-write time; 0 when there is none under root.
  std::time_t requestLastModified(const ResourceDescriptor* descriptor) const override;

 private:
  const ioPath root_;
  const int speed_;
  std::atomic<bool> aborted_{false};
};

}  // namespace Orvane::App
