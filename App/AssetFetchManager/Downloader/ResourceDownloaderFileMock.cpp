/*
 * Serves download attempts from a local directory. An attempt reads the whole source file into
 * memory, writes it chunk by chunk to a temporary file and moves that to the destination at the
 * end. Around each chunk it reports progress, looks at the abort flag and the task's cancellation,
 * and may sleep until a planned tick. Failed and cancelled attempts return before the move.
 */
#include "App/AssetFetchManager/Downloader/ResourceDownloaderFileMock.h"

#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "App/AssetFetchManager/Downloader/FileUtils.h"
#include "App/AssetFetchManager/Downloader/TemporaryFile.h"
#include "platform/networking/LogSafe.h"

namespace Orvane::App {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkBytes = 131072;
constexpr auto kTick = std::chrono::milliseconds(50);
constexpr std::uint64_t kTicksPerSecond = 20;

}  // namespace

ResourceDownloaderFileMock::ResourceDownloaderFileMock(ioPath root, int speedKiBPerSecond)
    : root_(std::move(root)), speed_(speedKiBPerSecond) {}

IResourceDownloader::ResultTask ResourceDownloaderFileMock::exec(const Task& task) const {
  const ResourceDescriptor& descriptor = *task.descriptor;
  std::vector<std::uint8_t> content;
  TemporaryFile file(descriptor.tempFile, descriptor.moveDestination);
  if (!readWholeFileToBuffer(root_ / descriptor.serverRelativePath, content) || !file.ready()) {
    return {GeneralFailure, {}};
  }
  // At 5120 KiB/s this gives 5120 * 1024 / 20 = 262144 bytes, so the loop sleeps after every
  // second full chunk. A speed of 0 or less turns the sleeping off.
  const std::uint64_t bytesPerTick =
      speed_ > 0 ? static_cast<std::uint64_t>(speed_) * 1024 / kTicksPerSecond : 0;
  std::uint64_t sinceTick = 0;
  auto nextTick = Clock::now() + kTick;
  for (std::size_t offset = 0; offset < content.size(); offset += kChunkBytes) {
    // Reported before the write, so offset counts the bytes already written and stays below the
    // total.
    if (task.progress) task.progress(offset, content.size());
    const std::size_t length = std::min(kChunkBytes, content.size() - offset);
    if (!file.write(
            std::string_view(reinterpret_cast<const char*>(content.data()) + offset, length))) {
      return {LocalWriteFailed, {}};
    }
    // Asked after the write, so a cancellation during the last chunk still prevents the move.
    if (aborted_ || (task.isCancelled && task.isCancelled())) {
      LOG(INFO) << "request=" << Core::LogSafeText(descriptor.serverRelativePath)
                << " was cancelled.";
      return {Cancelled, {}};
    }
    sinceTick += length;
    if (bytesPerTick > 0 && sinceTick >= bytesPerTick) {
      // Sleeping until the planned tick makes up for ticks that ran late.
      std::this_thread::sleep_until(nextTick);
      nextTick += kTick;
      sinceTick = 0;
    }
  }
  return {file.moveToDest() ? Success : GeneralFailure, {}};
}

std::time_t ResourceDownloaderFileMock::requestLastModified(
    const ResourceDescriptor* descriptor) const {
  return fileLastModifiedTime(root_ / descriptor->serverRelativePath);
}

}  // namespace Orvane::App
