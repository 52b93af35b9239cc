/*
 * Plays a download by copying a local file from under a root directory. The source is read into
 * memory whole, written to the temporary file in chunks and moved to its destination at the end.
 * Pauses between chunks hold the configured speed, and the abort flag and the task's cancel
 * callback are checked after each chunk and each pause. No request is made, so the results carry a
 * default network error.
 */
#include "App/AssetFetchManager/Impl/ResourceDownloaderFileMock.h"

#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "App/AssetFetchManager/Impl/FileUtils.h"
#include "App/AssetFetchManager/Impl/TemporaryFile.h"
#include "platform/networking/LogSafe.h"

namespace Orvane::App {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkBytes = 131072;
constexpr auto kTick = std::chrono::milliseconds(50);
// Must agree with kTick: 1000 ms / 50 ms = 20.
constexpr std::uint64_t kTicksPerSecond = 20;

// root / the relative path (one leading "/" dropped, as in joining a URL); nothing when the path
// would lead out of root: still absolute then, or with a ".." part.
std::optional<ioPath> sourceUnder(const ioPath& root, std::string_view relative) {
  if (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  const std::filesystem::path path{std::string(relative)};
  // Joining an absolute path would discard root altogether. "/a/b" becomes "a/b" and passes, while
  // "//a" is still absolute after losing one slash and is refused.
  if (path.empty() || path.has_root_path()) return std::nullopt;
  for (const auto& part : path) {
    if (part == "..") return std::nullopt;
  }
  return ioPath(root / path);
}

}  // namespace

ResourceDownloaderFileMock::ResourceDownloaderFileMock(ioPath root, int speedKiBPerSecond,
                                                       SleepUntil sleepUntil)
    : root_(std::move(root)),
      speed_(speedKiBPerSecond),
      sleepUntil_(sleepUntil ? std::move(sleepUntil) : [](Clock::time_point until) {
        std::this_thread::sleep_until(until);
      }) {}

IResourceDownloader::ResultTask ResourceDownloaderFileMock::exec(const Task& task) const {
  const ResourceDescriptor& descriptor = *task.descriptor;
  const auto source = sourceUnder(root_, descriptor.serverRelativePath);
  if (!source) {
    LOG(ERROR) << "Refused a source outside the root: "
               << Core::LogSafeText(descriptor.serverRelativePath);
    return {GeneralFailure, {}};
  }
  std::vector<std::uint8_t> content;
  TemporaryFile file(descriptor.tempFile, descriptor.moveDestination);
  if (!readWholeFileToBuffer(*source, content) || !file.ready()) return {GeneralFailure, {}};
  // At 100 KiB/s this is 102400 / 20 = 5120 bytes, so a full chunk of 131072 is worth 25 ticks
  // with 3072 bytes carried over. A speed of zero or less means no pauses.
  const std::uint64_t bytesPerTick =
      speed_ > 0 ? static_cast<std::uint64_t>(speed_) * 1024 / kTicksPerSecond : 0;
  const auto stopped = [&] {
    if (!aborted_ && !(task.isCancelled && task.isCancelled())) return false;
    LOG(INFO) << "request=" << Core::LogSafeText(descriptor.serverRelativePath)
              << " was cancelled.";
    return true;
  };
  // Bytes sent beyond the last tick; a chunk may be worth many ticks at a low speed.
  std::uint64_t sinceTick = 0;
  auto nextTick = Clock::now() + kTick;
  // Progress is reported before a chunk is written, so 200000 bytes give reports of 0 and 131072
  // and none of the full size. An empty file skips the loop and goes straight to the move.
  for (std::size_t offset = 0; offset < content.size(); offset += kChunkBytes) {
    if (task.progress) task.progress(offset, content.size());
    const std::size_t length = std::min(kChunkBytes, content.size() - offset);
    if (!file.write(
            std::string_view(reinterpret_cast<const char*>(content.data()) + offset, length))) {
      return {LocalWriteFailed, {}};
    }
    if (stopped()) return {Cancelled, {}};
    sinceTick += length;
    while (bytesPerTick > 0 && sinceTick >= bytesPerTick) {
      // Sleeping until the planned tick makes up for ticks that ran late.
      sleepUntil_(nextTick);
      nextTick += kTick;
      sinceTick -= bytesPerTick;
      if (stopped()) return {Cancelled, {}};
    }
  }
  return {file.moveToDest() ? Success : GeneralFailure, {}};
}

// Answers with the source file's own modification time, under the same path check as exec; a
// refused path gives 0.
std::time_t ResourceDownloaderFileMock::requestLastModified(
    const ResourceDescriptor* descriptor) const {
  const auto source = sourceUnder(root_, descriptor->serverRelativePath);
  return source ? fileLastModifiedTime(*source) : 0;
}

}  // namespace Orvane::App
