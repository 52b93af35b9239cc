#pragma once

#include <atomic>
#include <chrono>
#include <functional>

#include "App/AssetFetchManager/IResourceDownloader.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::App {

// Stands in for the HTTP downloader: "downloads" root / serverRelativePath by copying it in
// 128 KiB chunks, paced to `speedKiBPerSecond` (0 = as fast as possible) in 50 ms ticks, honouring
// cancellation and abort after every chunk and every tick. A path that would lead out of root
// (absolute, or with "..") fails the attempt. For trying out the manager without a server. Safe for
// concurrent use.
class ResourceDownloaderFileMock : public IResourceDownloader {
 public:
  // Waits until the given time of the steady clock.
  using SleepUntil = std::function<void(std::chrono::steady_clock::time_point)>;

  // `sleepUntil` (empty: the thread sleeps) lets a test take the pacing without waiting.
  ResourceDownloaderFileMock(ioPath root, int speedKiBPerSecond, SleepUntil sleepUntil = {});

  ResultTask exec(const Task& task) const override;
  void abort() override { aborted_ = true; }
  // The source file's last-write time; 0 when there is none under root.
  std::time_t requestLastModified(const ResourceDescriptor* descriptor) const override;

 private:
  const ioPath root_;
  const int speed_;
  const SleepUntil sleepUntil_;
  std::atomic<bool> aborted_{false};
};

}  // namespace Orvane::App
