// afm-get: downloads URLs through the download manager with the installer's settings.
//
//   afm-get [-o DIR] [--ca-file PEM] URL...
//
// Each URL becomes one resource saved in DIR (default: the current folder) under the last segment
// of its path. As in the installer, an existing file of that name is accepted without a download.
// On a terminal a progress line is redrawn; otherwise each state change is printed on a line of
// its own. At the end each resource's final state is printed. Transfers are written into a private
// folder that afm-get makes in DIR for the run and removes at the end, so no file already in DIR
// but the destinations is ever touched. Exit codes: 0 all available, 1 some failed, 2 wrong usage.

#include <glog/logging.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "App/AssetFetchManager/AssetFetchManager.h"
#include "platform/filesystem/PrivateFolder.h"
#include "platform/networking/Url.h"

namespace {

namespace fs = std::filesystem;
using Orvane::App::AssetFetchManager;
using Orvane::App::IRemoteResource;
using Orvane::App::IRemoteResourceEventHandler;
using Orvane::App::ResourceDescriptor;
using Orvane::App::ResourceDescriptorBundle;
using Status = IRemoteResource::DownloadStatus;

constexpr const char* kUsage = "usage: afm-get [-o DIR] [--ca-file PEM] URL...\n";
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
constexpr double kMiB = 1024.0 * 1024.0;

struct Arguments {
  fs::path folder = ".";
  std::string caFile;
  std::vector<std::string> urls;
};

std::optional<Arguments> parseArguments(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "-o" && i + 1 < argc) {
      arguments.folder = argv[++i];
    } else if (argument == "--ca-file" && i + 1 < argc) {
      arguments.caFile = argv[++i];
    } else if (!argument.empty() && argument[0] == '-') {
      return std::nullopt;
    } else {
      arguments.urls.push_back(argument);
    }
  }
  if (arguments.urls.empty()) return std::nullopt;
  return arguments;
}

// The decoded last path segment when it is a plain file name, else "download".
std::string fileNameOf(const std::string& url) {
  std::string name;
  for (const auto& segment :
       Orvane::Networking::Url(url, Orvane::Networking::Url::ParsingMode::Reference).segments()) {
    if (!segment.empty()) name = segment;
  }
  const bool plain = !name.empty() && name != "." && name != ".." &&
                     name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
  return plain ? name : "download";
}

// Hears every resource and wakes the main thread; prints state changes when not on a terminal.
class Watcher : public IRemoteResourceEventHandler {
 public:
  explicit Watcher(bool plainLines) : plainLines_(plainLines) {}

  void onStateChanged(IRemoteResource::State state,
                      const ResourceDescriptorBundle* bundle) override {
    std::lock_guard lock(mutex_);
    const std::string& name = (*bundle->descriptors.begin())->idSuffix;
    const bool statusChanged = last_[bundle].status != state.status;
    last_[bundle] = state;
    if (plainLines_ && statusChanged && state.status != Status::None) {
      std::cout << name << ": " << IRemoteResource::statusToString(state.status) << std::endl;
    }
    changed_.notify_all();
  }

  // Waits until every bundle has ended or the interval passes; true when all have ended.
  bool waitForEnd(std::size_t bundles, std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, interval, [&] { return endedLocked() == bundles; });
  }

  // Bytes received and expected over all bundles.
  std::pair<std::uint64_t, std::uint64_t> bytes() const {
    std::lock_guard lock(mutex_);
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    for (const auto& [bundle, state] : last_) {
      received += state.downloadedBytes;
      total += state.totalBytes;
    }
    return {received, total};
  }

 private:
  std::size_t endedLocked() const {
    std::size_t ended = 0;
    for (const auto& [bundle, state] : last_) {
      ended += state.status == Status::Available || state.status == Status::Error ? 1 : 0;
    }
    return ended;
  }

  const bool plainLines_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<const ResourceDescriptorBundle*, IRemoteResource::State> last_;
};

void drawProgress(const Watcher& watcher, std::chrono::steady_clock::time_point start) {
  const auto [received, total] = watcher.bytes();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double fraction = total > 0 ? std::min(1.0, double(received) / double(total)) : 0.0;
  constexpr int kWidth = 30;
  const int filled = static_cast<int>(fraction * kWidth);
  std::fprintf(stderr, "\r[%s%s] %3d%% %9.1f MiB %8.1f MiB/s ", std::string(filled, '#').c_str(),
               std::string(kWidth - filled, ' ').c_str(), static_cast<int>(fraction * 100),
               received / kMiB, seconds > 0 ? received / kMiB / seconds : 0.0);
}

std::string finalLine(const ResourceDescriptor& descriptor, const IRemoteResource::State& state) {
  std::string line = descriptor.idSuffix + ": " + IRemoteResource::statusToString(state.status);
  if (state.status == Status::Available) {
    return line + " (" + std::to_string(state.downloadedBytes) + " bytes)";
  }
  line += " (" + IRemoteResource::downloadErrorToString(state.error);
  const std::string network = IRemoteResource::networkErrorToString(state.networkError);
  if (!network.empty() && network != "NOT_INITIALIZED") line += ", " + network;
  if (!state.networkError.message.empty()) line += ": " + state.networkError.message;
  return line + ")";
}

// A private folder (0700, a new name) made in `parent` for this run's transfers, removed with
// everything in it when the object goes: nothing in it was made by anybody else.
class RunFolder {
 public:
  explicit RunFolder(const fs::path& parent) {
    std::error_code ignored;
    fs::create_directories(parent, ignored);
    try {
      path_ = Orvane::Core::createUniquePrivateFolder(parent, ".afm-get-");
    } catch (const std::system_error&) {
      // Left empty: the caller reports the folder it cannot write to.
    }
  }
  ~RunFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // Empty when it could not be made.
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = parseArguments(argc, argv);
  if (!arguments) {
    std::cerr << kUsage;
    return 2;
  }
  FLAGS_logtostderr = true;
  FLAGS_minloglevel = google::GLOG_WARNING;
  google::InitGoogleLogging(argv[0]);

  // Made before the manager, so that it goes only after every transfer has ended.
  const RunFolder transfers(arguments->folder);
  if (transfers.path().empty()) {
    std::cerr << "afm-get: cannot make a folder for the transfers in " << arguments->folder << "\n";
    return 1;
  }
  std::deque<ResourceDescriptor> descriptors;
  std::deque<ResourceDescriptorBundle> bundles;
  std::set<std::string> names;
  for (const std::string& url : arguments->urls) {
    std::string name = fileNameOf(url);
    for (int n = 2; !names.insert(name).second; ++n)
      name = fileNameOf(url) + "-" + std::to_string(n);
    ResourceDescriptor& d = descriptors.emplace_back();
    d.moveDestination = arguments->folder / name;
    d.localFile = d.moveDestination;
    d.tempFile = transfers.path() / name;
    d.serverRelativePath = url;
    d.updatePolicy = static_cast<int>(Orvane::App::UpdatePolicy::Validate);
    d.idPrefix = "afm-get";
    d.idSuffix = name;
    bundles.emplace_back().descriptors.insert(&d);
  }

  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  Watcher watcher(!terminal);
  AssetFetchManager manager;
  AssetFetchManager::Params params;
  params.threadCount = AssetFetchManager::getOptimalThreadCount();
  params.caBundlePath = arguments->caFile;
  AssetFetchManager::Dependencies dependencies;
  dependencies.retrier = std::make_shared<Orvane::App::DownloadRetrier>(
      Orvane::App::DownloadRetrier::Params{5, 5, 2, 10});
  try {
    manager.init(params, dependencies);
    manager.startEventLoopThread();
  } catch (const std::exception& e) {
    std::cerr << "afm-get: " << e.what() << "\n";
    return 1;
  }

  const IRemoteResource::NotificationParams notifications{
      true,
      {Status::None, Status::Downloading, Status::Available, Status::TryAgain, Status::Error},
      0.01};
  std::vector<IRemoteResource*> resources;
  for (const auto& bundle : bundles) {
    IRemoteResource* resource = manager.getMainScheduler()->registerAutoSchedule(
        &bundle, IRemoteResource::SchedulePriority::Normal, IRemoteResource::ScheduleOrder::Append);
    resource->registerEventHandler(&watcher, notifications);
    resources.push_back(resource);
  }

  const auto start = std::chrono::steady_clock::now();
  while (!watcher.waitForEnd(bundles.size(), kRedrawInterval)) {
    if (terminal) drawProgress(watcher, start);
  }
  if (terminal) {
    drawProgress(watcher, start);
    std::fputc('\n', stderr);
  }

  bool allAvailable = true;
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const auto state = resources[i]->getCurrentState();
    allAvailable = allAvailable && state.status == Status::Available;
    std::cout << finalLine(descriptors[i], state) << "\n";
    resources[i]->unregisterEventHandler(&watcher);
  }
  return allAvailable ? 0 : 1;
}
