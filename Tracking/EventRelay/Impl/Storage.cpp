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
#include <system_error>
#include <tuple>

#include "Tracking/EventRelay/Impl/EventFiles.h"
#include "Tracking/EventRelay/Impl/SerializedEvents.h"
#include "platform/base/Identifier.h"
#include "platform/crash/TrackException.h"
#include "platform/filesystem/CacheRoot.h"
#include "platform/filesystem/HeldFolderEntries.h"
#include "platform/filesystem/RegularFileReader.h"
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

// Where a file of the store is, as log lines name it.
fs::path At(const Core::HeldFolder& folder, const std::string& name) {
  return folder.path() / name;
}

bool HasExtension(const std::string& name, const char* extension) {
  return fs::path(name).extension() == extension;
}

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
std::optional<EntryFacts> Inspect(const Core::HeldFolder& folder, const std::string& name) {
  struct stat status {};
  if (::fstatat(folder.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) {
      LOG(WARNING) << "Unable to determine type of file " << Quoted(At(folder, name))
                   << ", error: " << Describe(errno);
    }
    return std::nullopt;
  }
  return EntryFacts{S_ISREG(status.st_mode), S_ISDIR(status.st_mode), status.st_mtim.tv_sec,
                    static_cast<std::uint64_t>(status.st_size)};
}

// The names in `folder`; ENOENT when there is none or it went away (it lists as empty then).
int List(const Core::HeldFolder* folder, std::vector<std::string>& names) {
  if (folder == nullptr || folder->isGone()) return ENOENT;
  try {
    names = Core::ListEntries(*folder);
    return 0;
  } catch (const std::system_error& e) {
    return e.code().value();
  }
}

bool Exists(const Core::HeldFolder& folder, const std::string& name) {
  struct stat status {};
  return ::fstatat(folder.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// A file already gone counts as removed.
bool RemoveLogged(const Core::HeldFolder& folder, const std::string& name,
                  const char* failureText) {
  const int error = EventFiles::Remove(folder.fd(), name);
  if (error == 0 || error == ENOENT) return true;
  LOG(WARNING) << failureText << Quoted(At(folder, name)) << ", error: " << Describe(error);
  return false;
}

// A FIFO, socket, device or link under a name of the store is no event and no writer's file: it
// is unlinked, never opened (opening a FIFO would block).
void UnlinkNonFile(const Core::HeldFolder& folder, const std::string& name) {
  const int error = EventFiles::Remove(folder.fd(), name);
  if (error == 0) {
    LOG(WARNING) << "Event file " << Quoted(At(folder, name)) << " is not a file; removed";
  } else if (error != ENOENT) {
    LOG(WARNING) << "Unable to remove " << Quoted(At(folder, name))
                 << ", error: " << Describe(error);
  }
}

// The text of the event file `name`; the empty text (logged) when it cannot be read. A file too
// large to be an event is deleted: it could never be sent.
std::string ReadEventFile(const Core::HeldFolder& folder, const std::string& name) {
  using Outcome = Core::RegularFileRead::Outcome;
  auto read =
      Core::ReadRegularFileAt(folder.fd(), name, Storage::kMaxEventFileSize, Core::FollowLinks::No);
  switch (read.outcome) {
    case Outcome::Read:
      return std::move(read.text);
    case Outcome::OpenFailed:
    case Outcome::NotRegular:
      LOG(WARNING) << "Can't open json file: " << Shown(At(folder, name));
      break;
    case Outcome::StatusFailed:
      LOG(WARNING) << "Can't read file size: " << Shown(At(folder, name));
      break;
    case Outcome::ReadFailed:
      LOG(WARNING) << "Can't read json file: " << Shown(At(folder, name))
                   << ", error: " << Describe(read.error);
      break;
    case Outcome::TooLarge:
      LOG(WARNING) << "Event file " << Quoted(At(folder, name)) << " is larger than "
                   << Storage::kMaxEventFileSize << " bytes; removed";
      RemoveLogged(folder, name, "Unable to remove file ");
      break;
  }
  return {};
}

// An event file that trim keeps unless the store is over its bounds.
struct StoredFile {
  std::int64_t lastWriteSeconds;
  std::string name;
  std::uint64_t size;
};

// The event files trim found in `folder`, `bytes` in all.
struct StoredFiles {
  const Core::HeldFolder& folder;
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
      LOG(WARNING) << "Event file " << Quoted(At(folder, file->name)) << " cannot be sent; removed";
      RemoveLogged(folder, file->name, "Unable to remove file ");
      bytes -= file->size;
    }
    files.erase(unsendable, files.end());
  }
  // Deletes the oldest files until the rest fit within `bounds`; returns how many it deleted.
  std::size_t removeOldestBeyond(const StorageBounds& bounds) {
    std::sort(files.begin(), files.end(), [](const StoredFile& left, const StoredFile& right) {
      return std::tie(left.lastWriteSeconds, left.name) <
             std::tie(right.lastWriteSeconds, right.name);
    });
    std::size_t removed = 0;
    for (const auto& oldest : files) {
      if (files.size() - removed <= bounds.maxFiles && bytes <= bounds.maxBytes) break;
      if (RemoveLogged(folder, oldest.name, "Unable to remove file ")) bytes -= oldest.size;
      ++removed;
    }
    return removed;
  }
};

}  // namespace

struct Storage::Written {
  Held folder;
  std::string name;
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
              std::make_shared<StoreFolder>(FolderFor(companyName, productName)), {}, true) {
  folder_->hold();
}

Storage::Storage(NotNull<std::shared_ptr<ISerializer>> serializer,
                 NotNull<std::shared_ptr<IIdGenerator>> idGenerator,
                 NotNull<std::shared_ptr<Time::ISystemClock>> clock, ioPath folder,
                 StorageBounds bounds, bool unnamedFiles)
    : Storage(std::move(serializer), std::move(idGenerator), std::move(clock),
              std::make_shared<StoreFolder>(Core::UserFolder(std::move(folder), {})), bounds,
              unnamedFiles) {
  folder_->remake(nullptr);
}

Storage::Storage(NotNull<std::shared_ptr<ISerializer>> serializer,
                 NotNull<std::shared_ptr<IIdGenerator>> idGenerator,
                 NotNull<std::shared_ptr<Time::ISystemClock>> clock,
                 std::shared_ptr<StoreFolder> folder, StorageBounds bounds, bool unnamedFiles)
    : serializer_(std::move(serializer)),
      idGenerator_(std::move(idGenerator)),
      clock_(std::move(clock)),
      folder_(std::move(folder)),
      bounds_(bounds),
      unnamedFiles_(unnamedFiles) {}

Storage::~Storage() {
  for (const auto& leftover : leftovers_) {
    RemoveLogged(*leftover.folder, leftover.name, "Unable to remove tmp file ");
  }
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
    const int fd = written.folder ? written.folder->fd() : -1;
    const std::string report =
        Joined(problems) + fmt::format(" file name:\"{}\", size:{} b, last write time:{}",
                                       written.name, EventFiles::SizeText(fd, written.name),
                                       EventFiles::LastWriteTimeText(fd, written.name));
    LOG(ERROR) << report;
    Core::TrackException(kPushErrorType, report);
  } catch (const std::exception& e) {
    LOG(ERROR) << "Storage::push failed, error: " << e.what();
    Core::TrackException(kPushErrorType, e.what());
  }
}

std::string Storage::newEventName() const { return idGenerator_->generate() + kExtension; }

Storage::Written Storage::write(const std::string& text, std::vector<std::string>& problems) {
  Held folder = folder_->usable();
  // Nothing could be held: the folder's refusal was logged once, and the event is not kept.
  if (!folder) return {nullptr, {}};
  if (unnamedFiles_) {
    if (auto written = writeUnnamed(folder, text, problems)) return *written;
  }
  return writeNamed(folder, text, problems);
}

std::optional<Storage::Written> Storage::writeUnnamed(Held& folder, const std::string& text,
                                                      std::vector<std::string>& problems) {
  EventFiles::UnnamedFile file = EventFiles::WriteUnnamed(folder->fd(), text);
  // The folder went away while we ran (a cache cleaner): make and hold it again.
  if (file.result.stage == WriteResult::Stage::Open && folder_->replaceIfGone(folder)) {
    file = EventFiles::WriteUnnamed(folder->fd(), text);
  }
  if (file.result.stage == WriteResult::Stage::Open &&
      EventFiles::IsUnsupported(file.result.error)) {
    return std::nullopt;
  }
  std::string final = newEventName();
  if (file.result.stage == WriteResult::Stage::Open) {
    LOG(WARNING) << "Can't open file: " << At(*folder, final).string() << kTmpExtension;
    problems.push_back("create and open: " + Describe(file.result.error));
    return Written{folder, final};
  }
  if (file.result.stage == WriteResult::Stage::Write) {
    problems.push_back("write: " + Describe(file.result.error));
    return Written{folder, final};
  }
  int error = EventFiles::LinkUnnamed(file.fd, folder->fd(), final);
  for (int attempt = 1; error == EEXIST && attempt < kNameAttempts; ++attempt) {
    final = newEventName();
    error = EventFiles::LinkUnnamed(file.fd, folder->fd(), final);
  }
  ::close(file.fd);
  if (error == ENOENT) return std::nullopt;
  if (error != 0) problems.push_back("rename: " + Describe(error));
  return Written{folder, final};
}

Storage::Written Storage::writeNamed(Held& folder, const std::string& text,
                                     std::vector<std::string>& problems) {
  bool folderMade = false;
  std::string final;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    final = newEventName();
    const std::string temporary = final + kTmpExtension;
    WriteResult result = EventFiles::WriteNew(folder->fd(), temporary, text);
    if (result.stage == WriteResult::Stage::Open && result.error != EEXIST && !folderMade) {
      // The folder went away while we ran (a cache cleaner): make and hold it again.
      folderMade = true;
      if (folder_->replaceIfGone(folder)) {
        result = EventFiles::WriteNew(folder->fd(), temporary, text);
      }
    }
    if (result.error == EEXIST) continue;
    if (result.stage == WriteResult::Stage::Open) {
      LOG(WARNING) << "Can't open file: " << At(*folder, temporary).string();
      problems.push_back("create and open: " + Describe(result.error));
      return {folder, temporary};
    }
    if (result.stage == WriteResult::Stage::Write) {
      problems.push_back("write: " + Describe(result.error));
      return {folder, temporary};
    }
    const int published = EventFiles::PublishNoReplace(folder->fd(), temporary, final);
    if (published == 0) return {folder, final};
    if (published == EEXIST) {
      EventFiles::Remove(folder->fd(), temporary);
      continue;
    }
    problems.push_back("rename: " + Describe(published));
    copyFallback(folder, temporary, final, published, problems);
    return {folder, Exists(*folder, temporary) ? temporary : final};
  }
  problems.push_back("rename: " + Describe(EEXIST));
  return {folder, final};
}

void Storage::copyFallback(const Held& folder, const std::string& temporary,
                           const std::string& final, int renameError,
                           std::vector<std::string>& problems) {
  {
    std::lock_guard lock(mutex_);
    leftovers_.push_back({folder, temporary});
  }
  const std::string copy = final + ".copy" + kTmpExtension;
  int error = EventFiles::CopyNew(folder->fd(), temporary, copy, kMaxEventFileSize);
  if (error == 0) {
    error = EventFiles::PublishNoReplace(folder->fd(), copy, final);
    if (error != 0) EventFiles::Remove(folder->fd(), copy);
  }
  if (error == 0) {
    LOG(WARNING) << "Can't rename file with event: " << At(*folder, temporary).string()
                 << ", file was copied as json";
    return;
  }
  LOG(WARNING) << "Can't copy file with event: " << At(*folder, temporary).string();
  problems.push_back("copy_file: " + Describe(error != 0 ? error : renameError));
}

bool Storage::isExpired(std::int64_t lastWriteSeconds) const {
  // Signed: a time in the future is not expired.
  return clock_->currentSeconds() - lastWriteSeconds > kEventStorageTime;
}

bool Storage::isPopped(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return popped_.count(name) != 0;
}

void Storage::forget(const std::vector<std::string>& names) {
  std::lock_guard lock(mutex_);
  for (const auto& name : names) popped_.erase(name);
}

bool Storage::removeFiles(const Core::HeldFolder& folder, const std::vector<std::string>& names) {
  bool removed = true;
  for (const auto& name : names) {
    const int error = EventFiles::Remove(folder.fd(), name);
    if (error != 0 && error != ENOENT) {
      LOG(WARNING) << "Can't remove file with event: " << Shown(At(folder, name))
                   << ", error: " << Describe(error);
      removed = false;
    }
  }
  return removed;
}

std::unique_ptr<ISerializedEvents> Storage::pop(std::size_t maxCount) {
  const Held folder = folder_->usable();
  if (!folder) return nullptr;
  std::vector<std::string> entries;
  const int error = List(folder.get(), entries);
  if (error != 0) {
    LOG(ERROR) << "Storage::pop failed, error: " << Describe(error);
    return nullptr;
  }
  std::vector<std::string> texts;
  std::vector<std::string> names;
  for (const auto& name : entries) {
    if (texts.size() >= maxCount) break;
    try {
      if (!HasExtension(name, kExtension) || isPopped(name)) continue;
      const auto facts = Inspect(*folder, name);
      if (!facts || !facts->regular) continue;
      if (isExpired(facts->lastWriteSeconds)) {
        RemoveLogged(*folder, name, "Unable to remove file ");
        continue;
      }
      std::string text = ReadEventFile(*folder, name);
      if (text.empty()) continue;
      texts.push_back(std::move(text));
      names.push_back(name);
    } catch (const std::exception& e) {
      LOG(ERROR) << "Storage::pop failed to process file " << Shown(At(*folder, name))
                 << ", error: " << e.what();
    }
  }
  {
    std::lock_guard lock(mutex_);
    popped_.insert(names.begin(), names.end());
  }
  const std::weak_ptr<Storage> store = weak_from_this();
  return std::make_unique<SerializedEvents>(
      std::move(texts),
      [store, folder, names] {
        const auto self = store.lock();
        if (!self) return true;
        const bool removed = self->removeFiles(*folder, names);
        self->forget(names);
        return removed;
      },
      [store, names] {
        if (const auto self = store.lock()) self->forget(names);
      });
}

bool Storage::isSendable(const Core::HeldFolder& folder, const std::string& name) const {
  using Outcome = Core::RegularFileRead::Outcome;
  auto read = Core::ReadRegularFileAt(folder.fd(), name, kMaxEventFileSize, Core::FollowLinks::No);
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
  const Held folder = folder_->usable();
  if (!folder) return bounds_.maxFiles;
  std::vector<std::string> entries;
  const int error = List(folder.get(), entries);
  if (error != 0) {
    LOG(WARNING) << "Cannot trim event store " << Quoted(folder_->path()) << ": "
                 << Describe(error);
  }
  StoredFiles stored{*folder, {}, 0};
  for (const auto& name : entries) {
    const bool isEvent = HasExtension(name, kExtension);
    if (!isEvent && !HasExtension(name, kTmpExtension)) continue;
    const auto facts = Inspect(*folder, name);
    if (!facts || facts->folder) continue;
    if (!facts->regular) {
      UnlinkNonFile(*folder, name);
      continue;
    }
    const std::int64_t age = clock_->currentSeconds() - facts->lastWriteSeconds;
    if (isEvent ? age > kEventStorageTime : age > kStaleTemporarySeconds) {
      RemoveLogged(*folder, name, "Unable to remove file ");
    } else if (isEvent && !isPopped(name)) {
      stored.files.push_back(StoredFile{facts->lastWriteSeconds, name, facts->size});
      stored.bytes += facts->size;
    }
  }
  // What can never be sent goes before any event: first by its size alone, then by reading it.
  if (!stored.within(bounds_)) {
    stored.dropUnsendable([](const StoredFile& file) { return file.size <= kMaxEventFileSize; });
  }
  if (!stored.within(bounds_)) {
    stored.dropUnsendable(
        [this, &folder](const StoredFile& file) { return isSendable(*folder, file.name); });
  }
  if (stored.within(bounds_)) return bounds_.maxFiles - stored.files.size();
  const std::size_t removed = stored.removeOldestBeyond(bounds_);
  LOG(WARNING) << "Event store " << Quoted(folder_->path()) << " over its bounds: removed the "
               << removed << " oldest events";
  return 0;
}

}  // namespace Orvane::Tracking::Instant
