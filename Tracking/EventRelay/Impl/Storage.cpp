#include "Tracking/EventRelay/Impl/Storage.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <glog/logging.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "Tracking/EventRelay/Impl/EventFiles.h"
#include "Tracking/EventRelay/Impl/SerializedEvents.h"
#include "platform/base/Identifier.h"
#include "platform/crash/TrackException.h"
#include "platform/filesystem/CacheRoot.h"
#include "platform/filesystem/RegularFileReader.h"
#include "platform/filesystem/UserFolder.h"
#include "platform/networking/LogSafe.h"

namespace Orvane::Tracking::Instant {
namespace {

namespace fs = std::filesystem;
using EventFiles::WriteResult;

constexpr const char* kStorageDirectory = "EventsStorage";
constexpr const char* kExtension = ".json";
constexpr const char* kTmpExtension = ".tmp";
constexpr const char* kPushErrorType = "File error EventRelay in Storage::push";
// A name taken this often in a row means something else is wrong.
constexpr int kNameAttempts = 8;
// Temporary files older than this belong to a writer that died before it finished.
constexpr std::int64_t kStaleTemporarySeconds = 3600;

std::string Describe(int error) { return std::strerror(error); }

std::string Shown(const fs::path& path) { return Core::LogSafeText(path.string()); }

std::string Quoted(const fs::path& path) { return "\"" + Shown(path) + "\""; }

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

struct EntryFacts {
  bool regular = false;
  bool folder = false;
  std::int64_t lastWriteSeconds = 0;
  std::uint64_t size = 0;
};

// Facts of a folder entry without following links; no value (logged) when they cannot be read.
std::optional<EntryFacts> Inspect(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      LOG(WARNING) << "Unable to determine type of file " << Quoted(path)
                   << ", error: " << Describe(errno);
    }
    return std::nullopt;
  }
  return EntryFacts{S_ISREG(status.st_mode), S_ISDIR(status.st_mode), status.st_mtim.tv_sec,
                    static_cast<std::uint64_t>(status.st_size)};
}

bool RemoveLogged(const fs::path& path, const char* failureText) {
  std::error_code error;
  fs::remove(path, error);
  if (error) LOG(WARNING) << failureText << Quoted(path) << ", error: " << error.message();
  return !error;
}

// A FIFO, socket, device or link under a name of the store is no event and no writer's file: it
// is unlinked, never opened (opening a FIFO would block).
void UnlinkNonFile(const fs::path& path) {
  if (::unlink(path.c_str()) == 0) {
    LOG(WARNING) << "Event file " << Quoted(path) << " is not a file; removed";
  } else if (errno != ENOENT) {
    LOG(WARNING) << "Unable to remove " << Quoted(path) << ", error: " << Describe(errno);
  }
}

// The text of the event file at `path`; the empty text (logged) when it cannot be read. A file
// too large to be an event is deleted: it could never be sent.
std::string ReadEventFile(const fs::path& path) {
  using Outcome = Core::RegularFileRead::Outcome;
  auto read = Core::ReadRegularFile(path, Storage::kMaxEventFileSize, Core::FollowLinks::No);
  switch (read.outcome) {
    case Outcome::Read:
      return std::move(read.text);
    case Outcome::OpenFailed:
    case Outcome::NotRegular:
      LOG(WARNING) << "Can't open json file: " << Shown(path);
      break;
    case Outcome::StatusFailed:
      LOG(WARNING) << "Can't read file size: " << Shown(path);
      break;
    case Outcome::ReadFailed:
      LOG(WARNING) << "Can't read json file: " << Shown(path)
                   << ", error: " << Describe(read.error);
      break;
    case Outcome::TooLarge:
      LOG(WARNING) << "Event file " << Quoted(path) << " is larger than "
                   << Storage::kMaxEventFileSize << " bytes; removed";
      RemoveLogged(path, "Unable to remove file ");
      break;
  }
  return {};
}

// An event file that trim keeps unless the store is over its bounds.
struct StoredFile {
  std::int64_t lastWriteSeconds;
  std::string path;
  std::uint64_t size;
};

// The event files trim found, `bytes` in all.
struct StoredFiles {
  std::vector<StoredFile> files;
  std::uint64_t bytes = 0;

  bool within(const StorageBounds& bounds) const {
    return files.size() <= bounds.maxFiles && bytes <= bounds.maxBytes;
  }
  // Deletes the files for which `sendable` is false and stops counting them, deleted or not, so
  // that they never cost an event that can be sent.
  template <typename Predicate>
  void dropUnsendable(Predicate sendable) {
    const auto unsendable = std::stable_partition(files.begin(), files.end(), sendable);
    for (auto file = unsendable; file != files.end(); ++file) {
      LOG(WARNING) << "Event file " << Quoted(file->path) << " cannot be sent; removed";
      RemoveLogged(file->path, "Unable to remove file ");
      bytes -= file->size;
    }
    files.erase(unsendable, files.end());
  }
  // Deletes the oldest files until the rest fit within `bounds`; returns how many it deleted.
  std::size_t removeOldestBeyond(const StorageBounds& bounds) {
    std::sort(files.begin(), files.end(), [](const StoredFile& left, const StoredFile& right) {
      return std::tie(left.lastWriteSeconds, left.path) <
             std::tie(right.lastWriteSeconds, right.path);
    });
    std::size_t removed = 0;
    for (const auto& oldest : files) {
      if (files.size() - removed <= bounds.maxFiles && bytes <= bounds.maxBytes) break;
      if (RemoveLogged(oldest.path, "Unable to remove file ")) bytes -= oldest.size;
      ++removed;
    }
    return removed;
  }
};

}  // namespace

struct Storage::Written {
  ioPath reported;
};

Core::UserFolder Storage::FolderFor(const std::string& companyName,
                                    const std::string& productName) {
  if (!Util::IsIdentifier(companyName) || !Util::IsIdentifier(productName)) {
    // The text reaches the log.
    throw std::invalid_argument("Invalid event store folder name: \"" +
                                Core::LogSafeText(companyName + "/" + productName) + "\"");
  }
  return Core::GetSystemCacheFolder() / companyName / productName / kStorageDirectory;
}

Storage::Storage(NotNull<std::shared_ptr<ISerializer>> serializer, const std::string& companyName,
                 const std::string& productName, NotNull<std::shared_ptr<IIdGenerator>> idGenerator,
                 NotNull<std::shared_ptr<Time::ISystemClock>> clock)
    : Storage(std::move(serializer), std::move(idGenerator), std::move(clock),
              FolderFor(companyName, productName)) {}

Storage::Storage(NotNull<std::shared_ptr<ISerializer>> serializer,
                 NotNull<std::shared_ptr<IIdGenerator>> idGenerator,
                 NotNull<std::shared_ptr<Time::ISystemClock>> clock, const Core::UserFolder& folder)
    : serializer_(std::move(serializer)),
      idGenerator_(std::move(idGenerator)),
      clock_(std::move(clock)),
      folder_(folder.path()),
      bounds_(),
      unnamedFiles_(true),
      userFolder_(folder) {
  folder.hold(true);
}

Storage::Storage(NotNull<std::shared_ptr<ISerializer>> serializer,
                 NotNull<std::shared_ptr<IIdGenerator>> idGenerator,
                 NotNull<std::shared_ptr<Time::ISystemClock>> clock, ioPath folder,
                 StorageBounds bounds, bool unnamedFiles)
    : serializer_(std::move(serializer)),
      idGenerator_(std::move(idGenerator)),
      clock_(std::move(clock)),
      folder_(std::move(folder)),
      bounds_(bounds),
      unnamedFiles_(unnamedFiles) {
  if (!folder_.create_private_directories()) {
    LOG(WARNING) << "Cannot create event store folder " << Quoted(folder_) << ": "
                 << Describe(errno);
  }
}

bool Storage::makeFolder() const {
  return userFolder_ ? userFolder_->holdIfUsable(true) != nullptr : folder_.create_private_directories();
}

Storage::~Storage() {
  for (const auto& leftover : leftovers_) RemoveLogged(leftover, "Unable to remove tmp file ");
}

void Storage::push(const Event& event) {
  try {
    const std::string text = serializer_->serialize(event);
    if (text.empty()) {
      LOG(WARNING) << "Can't serialize event: " << Core::LogSafeText(event.name);
      return;
    }
    if (text.size() > kMaxEventFileSize) {
      // No pop would ever read it back.
      LOG(WARNING) << "Event " << Core::LogSafeText(event.name) << " not stored: its "
                   << text.size() << " bytes exceed " << kMaxEventFileSize;
      return;
    }
    std::vector<std::string> problems;
    const Written written = write(text, problems);
    if (problems.empty()) return;
    const std::string report =
        Joined(problems) + fmt::format(" file name:\"{}\", size:{} b, last write time:{}",
                                       written.reported.filename().string(),
                                       EventFiles::SizeText(written.reported),
                                       EventFiles::LastWriteTimeText(written.reported));
    LOG(ERROR) << report;
    Core::TrackException(kPushErrorType, report);
  } catch (const std::exception& e) {
    LOG(ERROR) << "Storage::push failed, error: " << e.what();
    Core::TrackException(kPushErrorType, e.what());
  }
}

ioPath Storage::newEventPath() const { return folder_ / (idGenerator_->generate() + kExtension); }

Storage::Written Storage::write(const std::string& text, std::vector<std::string>& problems) {
  if (unnamedFiles_) {
    if (auto written = writeUnnamed(text, problems)) return *written;
  }
  return writeNamed(text, problems);
}

std::optional<Storage::Written> Storage::writeUnnamed(const std::string& text,
                                                      std::vector<std::string>& problems) {
  EventFiles::UnnamedFile file = EventFiles::WriteUnnamed(folder_, text);
  if (file.result.error == ENOENT) {
    // The folder went away while we ran (a cache cleaner): make it again.
    makeFolder();
    file = EventFiles::WriteUnnamed(folder_, text);
  }
  if (file.result.stage == WriteResult::Stage::Open &&
      EventFiles::IsUnsupported(file.result.error)) {
    return std::nullopt;
  }
  ioPath final = newEventPath();
  if (file.result.stage == WriteResult::Stage::Open) {
    LOG(WARNING) << "Can't open file: " << final.string() << kTmpExtension;
    problems.push_back("create and open: " + Describe(file.result.error));
    return Written{final};
  }
  if (file.result.stage == WriteResult::Stage::Write) {
    problems.push_back("write: " + Describe(file.result.error));
    return Written{final};
  }
  int error = EventFiles::LinkUnnamed(file.fd, final);
  for (int attempt = 1; error == EEXIST && attempt < kNameAttempts; ++attempt) {
    final = newEventPath();
    error = EventFiles::LinkUnnamed(file.fd, final);
  }
  ::close(file.fd);
  if (error == ENOENT) return std::nullopt;
  if (error != 0) problems.push_back("rename: " + Describe(error));
  return Written{final};
}

Storage::Written Storage::writeNamed(const std::string& text, std::vector<std::string>& problems) {
  bool folderMade = false;
  ioPath final;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    final = newEventPath();
    const ioPath temporary = final.string() + kTmpExtension;
    WriteResult result = EventFiles::WriteNew(temporary, text);
    if (result.error == ENOENT && !folderMade) {
      // The folder went away while we ran (a cache cleaner): make it again.
      folderMade = true;
      makeFolder();
      result = EventFiles::WriteNew(temporary, text);
    }
    if (result.error == EEXIST) continue;
    if (result.stage == WriteResult::Stage::Open) {
      LOG(WARNING) << "Can't open file: " << temporary.string();
      problems.push_back("create and open: " + Describe(result.error));
      return {temporary};
    }
    if (result.stage == WriteResult::Stage::Write) {
      problems.push_back("write: " + Describe(result.error));
      return {temporary};
    }
    const int published = EventFiles::PublishNoReplace(temporary, final);
    if (published == 0) return {final};
    if (published == EEXIST) {
      ::unlink(temporary.c_str());
      continue;
    }
    problems.push_back("rename: " + Describe(published));
    copyFallback(temporary, final, published, problems);
    return {temporary.exists() ? temporary : final};
  }
  problems.push_back("rename: " + Describe(EEXIST));
  return {final};
}

void Storage::copyFallback(const ioPath& temporary, const ioPath& final, int renameError,
                           std::vector<std::string>& problems) {
  {
    std::lock_guard lock(mutex_);
    leftovers_.insert(temporary.string());
  }
  const ioPath copy = final.string() + ".copy" + kTmpExtension;
  int error = EventFiles::CopyNew(temporary, copy);
  if (error == 0) {
    error = EventFiles::PublishNoReplace(copy, final);
    if (error != 0) ::unlink(copy.c_str());
  }
  if (error == 0) {
    LOG(WARNING) << "Can't rename file with event: " << temporary.string()
                 << ", file was copied as json";
    return;
  }
  LOG(WARNING) << "Can't copy file with event: " << temporary.string();
  problems.push_back("copy_file: " + Describe(error != 0 ? error : renameError));
}

bool Storage::isExpired(std::int64_t lastWriteSeconds) const {
  // Signed: a time in the future is not expired.
  return clock_->currentSeconds() - lastWriteSeconds > kEventStorageTime;
}

bool Storage::isPopped(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return popped_.count(path) != 0;
}

void Storage::forget(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  for (const auto& path : paths) popped_.erase(path);
}

bool Storage::removeFiles(const std::vector<std::string>& paths) {
  bool removed = true;
  for (const auto& path : paths) {
    std::error_code error;
    fs::remove(path, error);
    if (error) {
      LOG(WARNING) << "Can't remove file with event: " << Shown(path)
                   << ", error: " << error.message();
      removed = false;
    }
  }
  return removed;
}

std::unique_ptr<ISerializedEvents> Storage::pop(std::size_t maxCount) {
  std::vector<std::string> texts;
  std::vector<std::string> paths;
  std::error_code error;
  fs::directory_iterator entry(folder_, error);
  for (; !error && entry != fs::directory_iterator() && texts.size() < maxCount;
       entry.increment(error)) {
    const fs::path& path = entry->path();
    try {
      if (path.extension() != kExtension || isPopped(path.string())) continue;
      const auto facts = Inspect(path);
      if (!facts || !facts->regular) continue;
      if (isExpired(facts->lastWriteSeconds)) {
        RemoveLogged(path, "Unable to remove file ");
        continue;
      }
      std::string text = ReadEventFile(path);
      if (text.empty()) continue;
      texts.push_back(std::move(text));
      paths.push_back(path.string());
    } catch (const std::exception& e) {
      LOG(ERROR) << "Storage::pop failed to process file " << Shown(path)
                 << ", error: " << e.what();
    }
  }
  if (error) {
    LOG(ERROR) << "Storage::pop failed, error: " << error.message();
    return nullptr;
  }
  {
    std::lock_guard lock(mutex_);
    popped_.insert(paths.begin(), paths.end());
  }
  const std::weak_ptr<Storage> store = weak_from_this();
  return std::make_unique<SerializedEvents>(
      std::move(texts),
      [store, paths] {
        const auto self = store.lock();
        if (!self) return true;
        const bool removed = self->removeFiles(paths);
        self->forget(paths);
        return removed;
      },
      [store, paths] {
        if (const auto self = store.lock()) self->forget(paths);
      });
}

bool Storage::isSendable(const std::string& path) const {
  using Outcome = Core::RegularFileRead::Outcome;
  auto read = Core::ReadRegularFile(path, kMaxEventFileSize, Core::FollowLinks::No);
  switch (read.outcome) {
    case Outcome::Read:
      return !serializer_->makeBatch({std::move(read.text)}).empty();
    case Outcome::TooLarge:
    case Outcome::NotRegular:
      return false;
    case Outcome::OpenFailed:
      return read.error != ELOOP;
    case Outcome::StatusFailed:
    case Outcome::ReadFailed:
      // A passing failure (no descriptors left, an I/O error) says nothing of the event.
      return true;
  }
  return true;
}

std::size_t Storage::trim() {
  StoredFiles stored;
  std::error_code error;
  fs::directory_iterator entry(folder_, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const fs::path& path = entry->path();
    const bool isEvent = path.extension() == kExtension;
    if (!isEvent && path.extension() != kTmpExtension) continue;
    const auto facts = Inspect(path);
    if (!facts || facts->folder) continue;
    if (!facts->regular) {
      UnlinkNonFile(path);
      continue;
    }
    const std::int64_t age = clock_->currentSeconds() - facts->lastWriteSeconds;
    if (isEvent ? age > kEventStorageTime : age > kStaleTemporarySeconds) {
      RemoveLogged(path, "Unable to remove file ");
    } else if (isEvent && !isPopped(path.string())) {
      stored.files.push_back(StoredFile{facts->lastWriteSeconds, path.string(), facts->size});
      stored.bytes += facts->size;
    }
  }
  if (error)
    LOG(WARNING) << "Cannot trim event store " << Quoted(folder_) << ": " << error.message();
  // What can never be sent goes before any event: first by its size alone, then by reading it.
  if (!stored.within(bounds_)) {
    stored.dropUnsendable([](const StoredFile& file) { return file.size <= kMaxEventFileSize; });
  }
  if (!stored.within(bounds_)) {
    stored.dropUnsendable([this](const StoredFile& file) { return isSendable(file.path); });
  }
  if (stored.within(bounds_)) return bounds_.maxFiles - stored.files.size();
  const std::size_t removed = stored.removeOldestBeyond(bounds_);
  LOG(WARNING) << "Event store " << Quoted(folder_) << " over its bounds: removed the " << removed
               << " oldest events";
  return 0;
}

}  // namespace Orvane::Tracking::Instant
