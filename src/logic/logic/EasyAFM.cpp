#include "src/logic/logic/EasyAFM.h"

#include <glog/logging.h>

#include <algorithm>
#include <array>
#include <boost/filesystem/operations.hpp>
#include <cstddef>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "App/AssetFetchManager/DownloadRetrier.h"
#include "platform/base/Hash.h"
#include "platform/crash/TrackException.h"
#include "platform/networking/LogSafe.h"
#include "src/logic/logic/Events.h"
#include "src/utils/TempDir.h"
#include "src/utils/UrlFileName.h"

namespace Orvane {
namespace {

using Resource = App::IRemoteResource;

constexpr const char* kConfigFileName = "config.json";
constexpr const char* kTempSuffix = ".tmp";
constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
// A disk image is a bzip2 stream of block size 1.
constexpr std::string_view kDmgSignature("BZh11", 5);

const Resource::NotificationParams& NotificationParams() {
  static const Resource::NotificationParams params{
      true,
      {DownloadStatus::None, DownloadStatus::Downloading, DownloadStatus::Available,
       DownloadStatus::TryAgain, DownloadStatus::Error},
      0.01};
  return params;
}

bool isFileWithSignature(const boost::filesystem::path& path, std::string_view signature) {
  std::ifstream file(path.string(), std::ios::binary);
  if (!file) {
    return false;
  }
  std::vector<char> buffer(signature.size(), '\0');
  file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  return std::equal(buffer.begin(), buffer.end(), signature.begin());
}

// Accepts every value; only a syntax error rejects.
class JsonAcceptor : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

bool isPngFile(const boost::filesystem::path& path) {
  return isFileWithSignature(path, kPngSignature);
}

bool isDmgFile(const boost::filesystem::path& path) {
  return isFileWithSignature(path, kDmgSignature);
}

// The file starts with one complete JSON value; what follows it is not looked at.
bool isJsonFile(const boost::filesystem::path& path) {
  std::ifstream file(path.string());
  if (!file) {
    return false;
  }
  JsonAcceptor acceptor;
  try {
    return nlohmann::json::sax_parse(file, &acceptor, nlohmann::json::input_format_t::json, false);
  } catch (const std::exception&) {
    return false;
  }
}

bool isStub(const boost::filesystem::path&) { return false; }

using ContentCheck = bool (*)(const boost::filesystem::path&);
// By DownloadType value.
constexpr std::array<ContentCheck, 3> VALIDATE_RESOURCE_ACTIONS{isPngFile, isDmgFile, isJsonFile};

bool hasExpectedContent(const DownloadItem& item) {
  const bool known =
      item.type >= 0 && item.type < static_cast<int>(VALIDATE_RESOURCE_ACTIONS.size());
  return (known ? VALIDATE_RESOURCE_ACTIONS[item.type] : isStub)(item.path);
}

// A size that differs from the transfer's total fails; an unknown total (no Content-Length) or
// an unreadable size leaves the decision to the content check.
bool hasExpectedSize(const DownloadItem& item) {
  if (item.type == DownloadType::CONFIG || item.state.totalBytes == 0) {
    return true;
  }
  boost::system::error_code error;
  const auto size = boost::filesystem::file_size(item.path, error);
  return error || size == item.state.totalBytes;
}

// A file whose digest the request names must have it.
bool hasExpectedDigest(const DownloadItem& item) {
  return item.sha256.empty() ||
         Core::SHA256File(item.path.string()).value_or(std::string()) == item.sha256;
}

// What the content check of a DownloadType value looks for, for log lines.
constexpr std::array<std::string_view, 3> kExpectedContent{"a PNG image", "a disk image", "JSON"};

// True when the finished file passes its checks; otherwise logs why and removes the file at once,
// so that nothing rejected is taken up later.
bool IsAcceptedFile(const DownloadItem& item) {
  std::string reason;
  if (!hasExpectedSize(item)) {
    reason = "its size differs from the " + std::to_string(item.state.totalBytes) +
             " bytes the server announced";
  } else if (!hasExpectedContent(item)) {
    const bool known = item.type >= 0 && item.type < static_cast<int>(kExpectedContent.size());
    reason = "it is not " + std::string(known ? kExpectedContent[item.type] : "of a known kind");
  } else {
    return true;
  }
  boost::system::error_code ignored;
  boost::filesystem::remove(item.path, ignored);
  LOG(WARNING) << "Download of \"" << Core::LogSafeText(item.id) << "\" from "
               << Core::LogSafeUrl(item.url) << " rejected: " << reason << "; file removed";
  return false;
}

// Whether the URL names a file the request's type accepts; a URL that does not parse does not.
bool HasAcceptedExtension(const DownloadItem& item) {
  try {
    return Util::ValidateResourceByExt(item);
  } catch (const std::exception&) {
    return false;
  }
}

// The default destination in the process's temporary folder; empty when the URL's file name is
// not a plain name that stays in that folder.
boost::filesystem::path DefaultDestination(const DownloadItem& item) {
  const boost::filesystem::path& folder = Util::GetTempDir();
  if (item.type == DownloadType::CONFIG) {
    return folder / kConfigFileName;
  }
  const std::string name = Util::GetFilenameFromUrl(item.url);
  if (name.empty()) {
    return {};
  }
  boost::filesystem::path path = folder / name;
  return path.parent_path() == folder ? path : boost::filesystem::path();
}

}  // namespace

EasyAFM::EasyAFM(std::shared_ptr<EventLoop> loop) : EasyAFM(std::move(loop), Options()) {}

EasyAFM::EasyAFM(std::shared_ptr<EventLoop> loop, const Options& options) : loop_(std::move(loop)) {
  createDownloadManager(options);
}

EasyAFM::~EasyAFM() {
  std::vector<Resource*> resources;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [holder, item] : entries_) {
      if (holder->resource != nullptr) {
        resources.push_back(holder->resource);
      }
    }
  }
  for (Resource* resource : resources) {
    resource->unregisterEventHandler(this);
  }
  manager_->abort();
  manager_.reset();
  // The descriptors go only now: the manager's schedulers held them by address.
  entries_.clear();
  loop_.reset();
}

void EasyAFM::createDownloadManager(const Options& options) {
  manager_ = std::make_unique<App::AssetFetchManager>();
  App::AssetFetchManager::Params params;
  params.useParallelExecutor = true;
  params.threadCount = App::AssetFetchManager::getOptimalThreadCount();
  params.caBundlePath = options.caBundlePath;
  params.slowPacingWait = options.slowPacingWait;
  params.verySlowPacingWait = options.verySlowPacingWait;
  App::AssetFetchManager::Dependencies dependencies;
  dependencies.retrier =
      std::make_shared<App::DownloadRetrier>(App::DownloadRetrier::Params{5, 5, 2, 10});
  dependencies.applicationTracker = options.applicationTracker;
  manager_->init(params, dependencies);
  manager_->startEventLoopThread();
}

void EasyAFM::download(DownloadItem item) {
  if (!HasAcceptedExtension(item)) {
    loop_->postEvent<FailDownload>(std::move(item));
    return;
  }
  std::shared_ptr<ResourceBundleHolder> holder;
  try {
    if (handleSameResource(item)) {
      return;
    }
    if (item.path.empty()) {
      item.path = DefaultDestination(item);
      if (item.path.empty()) {
        loop_->postEvent<FailDownload>(std::move(item));
        return;
      }
    }
    holder = makeResourceBundleHolder(item);
  } catch (const std::exception& e) {
    Core::TrackException("EasyAFM::download", e.what());
    loop_->postEvent<FailDownload>(std::move(item));
    return;
  }
  Resource* resource = manager_->getMainScheduler()->registerAutoSchedule(
      holder->bundle.get(), Resource::SchedulePriority::Low, Resource::ScheduleOrder::Append);
  {
    std::lock_guard lock(mutex_);
    holder->resource = resource;
  }
  if (resource != nullptr) {
    resource->registerEventHandler(this, NotificationParams());
  }
}

bool EasyAFM::handleSameResource(DownloadItem& item) {
  std::lock_guard lock(mutex_);
  const auto found = findByUrl(item.url, false);
  if (found == entries_.end() || found->second.id.empty()) {
    return false;
  }
  item.sameResource = true;
  const DownloadItem& earlier = found->second;
  switch (earlier.state.status) {
    case DownloadStatus::Available:
      item.path = earlier.path;
      item.state = earlier.state;
      loop_->postEvent<FinishDownload>(item);
      break;
    case DownloadStatus::Error:
      // The earlier request has failed for good: this one learns it now, not never. It stays
      // joined, so that a retry of the URL reaches it too.
      item.path = earlier.path;
      item.state = earlier.state;
      loop_->postEvent<FailDownload>(item);
      entries_.emplace(std::make_shared<ResourceBundleHolder>(), item);
      break;
    default:
      entries_.emplace(std::make_shared<ResourceBundleHolder>(), item);
      break;
  }
  return true;
}

std::shared_ptr<EasyAFM::ResourceBundleHolder> EasyAFM::makeResourceBundleHolder(
    const DownloadItem& item) {
  auto holder = std::make_shared<ResourceBundleHolder>();
  holder->descriptor = std::make_shared<App::ResourceDescriptor>();
  App::ResourceDescriptor& descriptor = *holder->descriptor;
  descriptor.valid = true;
  descriptor.localFile = item.path.string();
  descriptor.tempFile = item.path.string() + kTempSuffix;
  descriptor.moveDestination = item.path.string();
  descriptor.serverRelativePath = item.url;
  descriptor.updatePolicy = static_cast<int>(App::UpdatePolicy::Validate);
  descriptor.maxBytes = DownloadBounds::For(item.type);
  holder->bundle = std::make_shared<App::ResourceDescriptorBundle>();
  holder->bundle->descriptors.insert(holder->descriptor.get());
  std::lock_guard lock(mutex_);
  entries_.emplace(holder, item);
  return holder;
}

void EasyAFM::retryDownload(const std::string& url) {
  Resource* resource = nullptr;
  {
    std::lock_guard lock(mutex_);
    const auto found = findByUrl(url, true);
    if (found == entries_.end()) {
      return;
    }
    resource = found->first->resource;
  }
  resource->scheduleDownload(Resource::SchedulePriority::Normal, Resource::ScheduleOrder::Append);
}

DownloadItem EasyAFM::findItem(const std::string& url) const {
  std::lock_guard lock(mutex_);
  for (const auto& [holder, item] : entries_) {
    if (item.url == url) {
      return item;
    }
  }
  return DownloadItem();
}

EasyAFM::Entries::iterator EasyAFM::findByUrl(const std::string& url, bool withResource) {
  // The entry that owns the download goes first, so that joins and retries reach it.
  const auto owner = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
    return entry.second.url == url && entry.first->resource != nullptr;
  });
  if (owner != entries_.end() || withResource) {
    return owner;
  }
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const auto& entry) { return entry.second.url == url; });
}

void EasyAFM::onStateChanged(Resource::State state, const App::ResourceDescriptorBundle* bundle) {
  try {
    DownloadItem item;
    const ResourceBundleHolder* own = nullptr;
    {
      std::lock_guard lock(mutex_);
      const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
        return entry.first->bundle.get() == bundle;
      });
      if (found == entries_.end() || !found->first->descriptor->valid ||
          found->first->bundle->descriptors.empty() || found->first->resource == nullptr) {
        return;
      }
      found->second.state = state;
      item = found->second;
      own = found->first.get();
      if (state.status == DownloadStatus::Downloading) {
        if (item.state.progress == 0) {
          loop_->postEvent<StartDownload>(item);
        } else {
          loop_->postEvent<UpdateProgressDownload>(item);
        }
        return;
      }
      if (state.status == DownloadStatus::Error) {
        fanOut<FailDownload>(own, item);
        return;
      }
      if (state.status != DownloadStatus::Available) {
        return;
      }
    }
    // The file is read without the lock: other resources' notifications go on meanwhile.
    bool passed = IsAcceptedFile(item);
    if (passed && !hasExpectedDigest(item)) {
      // Never installed, and never taken for a finished download on a retry.
      LOG(ERROR) << "Disk image of " << Core::LogSafeText(item.id)
                 << " does not match its Sha256; removed";
      boost::system::error_code ignored;
      boost::filesystem::remove(item.path, ignored);
      item.state.status = DownloadStatus::Error;
      item.state.error = DownloadError::Corrupted;
      passed = false;
    }
    std::lock_guard lock(mutex_);
    if (passed) {
      fanOut<FinishDownload>(own, item);
    } else {
      recordRejection(own);
      fanOut<FailDownload>(own, item);
    }
  } catch (const std::exception& e) {
    Core::TrackException("EasyAFM::onStateChanged", e.what());
  }
}

void EasyAFM::recordRejection(const ResourceBundleHolder* own) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const auto& entry) { return entry.first.get() == own; });
  // Unless a retry has moved on meanwhile, the removed file no longer counts as downloaded:
  // later requests for the URL fail as this one did instead of getting the removed path.
  if (found != entries_.end() && found->second.state.status == DownloadStatus::Available) {
    found->second.state.status = DownloadStatus::Error;
    found->second.state.error = DownloadError::Corrupted;
  }
}

template <class Event>
void EasyAFM::fanOut(const ResourceBundleHolder* own, const DownloadItem& done) {
  for (const auto& [holder, item] : entries_) {
    if (holder.get() == own) {
      loop_->postEvent<Event>(done);
    } else if (item.sameResource && item.url == done.url) {
      DownloadItem joined = item;
      joined.path = done.path;
      joined.state = done.state;
      loop_->postEvent<Event>(std::move(joined));
    }
  }
}

}  // namespace Orvane
