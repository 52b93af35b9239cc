/*
 * Keeps serialized events as files between push, which writes them, and pop, which hands out their
 * texts with callbacks that later delete or forget the files. push, pop and trim each ask folder_
 * for a held folder and then work relative to its descriptor. Other processes may add or remove
 * entries at any moment, so a file that has vanished is treated as normal. In memory, popped_
 * keeps a file out of later pops and out of trim's count until its batch is committed or released.
 */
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

// The disk or the user's quota is full, or the process may write no larger file.
bool IsOutOfRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

std::string Shown(const fs::path& path) { return Core::LogSafeText(path.string()); }

std::string Quoted(const fs::path& path) { return "\"" + Shown(path) + "\""; }

// Where a file of the store is, as log lines name it.
fs::path At(const Core::HeldFolder& folder, const std::string& name) {
  return folder.path() / name;
}

// Looks at the last extension only: "a.json.tmp" has .tmp and not .json, which keeps unfinished
// files out of pop. A name that is just ".json" has no extension and matches neither.
bool HasExtension(const std::string& name, const char* extension) {
  return fs::path(name).extension() == extension;
}

// Separators go between parts only: "rename: A" and "copy_file: B" give "rename: A, copy_file: B",
// and no parts give the empty text.
std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Both flags are false for a link, FIFO, socket or device, which is how trim picks out what to
// unlink. The time is in whole seconds, so files written close together can tie.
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
    // Another process may delete an entry between the listing and this call, so ENOENT is normal
    // and not logged.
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
  // Processes share the folder, so two of them may remove the same file; the one that comes second
  // still gets true.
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
    // The only outcome that deletes. The others leave the file in place, for a later pop to try
    // again or for trim to judge.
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

  // Both limits are inclusive: with the default bounds, exactly 10,000 files of 52,428,800 bytes
  // in all are still within.
  bool within(const StorageBounds& bounds) const {
    return files.size() <= bounds.maxFiles && bytes <= bounds.maxBytes;
  }
  // Deletes the files for which `sendable` is false and stops counting them, deleted or not, so
  // that they never cost an event that can be sent.
  template <typename Predicate>
  void dropUnsendable(Predicate sendable) {
    // Sendable files move to the front and the rest form the tail. The predicate runs once for
    // each file, which matters because one of trim's predicates reads the file.
    const auto unsendable = std::stable_partition(files.begin(), files.end(), sendable);
    for (auto file = unsendable; file != files.end(); ++file) {
      LOG(WARNING) << "Event file " << Quoted(At(folder, file->name)) << " cannot be sent; removed";
      RemoveLogged(folder, file->name, "Unable to remove file ");
      // Takes off the same size that trim added for this file, so the unsigned total cannot wrap
      // below zero.
      bytes -= file->size;
    }
    files.erase(unsendable, files.end());
  }
  // Deletes the oldest files until the rest fit within `bounds`; returns how many it deleted.
  std::size_t removeOldestBeyond(const StorageBounds& bounds) {
    // The name breaks ties between files of the same second, so the order does not depend on how
    // the folder was listed.
    std::sort(files.begin(), files.end(), [](const StoredFile& left, const StoredFile& right) {
      return std::tie(left.lastWriteSeconds, left.name) <
             std::tie(right.lastWriteSeconds, right.name);
    });
    std::size_t removed = 0;
    for (const auto& oldest : files) {
      // Checked before each deletion, so it stops as soon as both limits hold. With maxFiles 3,
      // five files and few bytes, the counts seen are 5, 4 and 3: the two oldest go and the third
      // check ends the loop.
      if (files.size() - removed <= bounds.maxFiles && bytes <= bounds.maxBytes) break;
      if (RemoveLogged(folder, oldest.name, "Unable to remove file ")) bytes -= oldest.size;
      ++removed;
    }
    return removed;
  }
};

// The folder checked, made and held; throws Core::UserFolderRefused (logged) when it cannot be.
std::shared_ptr<StoreFolder> HeldStoreFolder(const Core::UserFolder& folder) {
  auto store = std::make_shared<StoreFolder>(folder);
  store->hold();
  return store;
}

}  // namespace

// How one try at writing an event file ended.
struct Storage::Written {
  // Null when no folder could be held: its refusal was logged, and the event is not kept.
  Held folder;
  // The file a report names.
  std::string name;
  // Why the event was not stored; 0 when it was (perhaps as a copy, see problems).
  int lostTo = 0;
  // No file could be made; `name` is the temporary file's.
  bool unopened = false;
  std::vector<std::string> problems;
};

Core::UserFolder Storage::FolderFor(const std::string& companyName,
                                    const std::string& productName) {
  // Both names become single path components, so they are checked before the path is built; a bad
  // one throws before any folder is touched.
  if (!Util::IsIdentifier(companyName) || !Util::IsIdentifier(productName)) {
    // The text reaches the log.
    throw std::invalid_argument("Invalid event store folder name: \"" +
                                Core::LogSafeText(companyName + "/" + productName) + "\"");
  }
  return Core::GetSystemCacheFolder() / companyName / productName / kStorageDirectory;
}

// The folder is worked out and held while the arguments for the other constructor are built, so a
// bad name or a refused folder throws before the members are set up.
Storage::Storage(NotNull<std::shared_ptr<ISerializer>> serializer, const std::string& companyName,
                 const std::string& productName, NotNull<std::shared_ptr<IIdGenerator>> idGenerator,
                 NotNull<std::shared_ptr<Time::ISystemClock>> clock)
    : Storage(std::move(serializer), std::move(idGenerator), std::move(clock),
              HeldStoreFolder(FolderFor(companyName, productName))) {}

Storage::Storage(NotNull<std::shared_ptr<ISerializer>> serializer,
                 NotNull<std::shared_ptr<IIdGenerator>> idGenerator,
                 NotNull<std::shared_ptr<Time::ISystemClock>> clock, ioPath folder,
                 StorageBounds bounds, bool unnamedFiles)
    : Storage(std::move(serializer), std::move(idGenerator), std::move(clock),
              std::make_shared<StoreFolder>(Core::UserFolder(std::move(folder), {})), bounds,
              unnamedFiles) {}

Storage::Storage(NotNull<std::shared_ptr<ISerializer>> serializer,
                 NotNull<std::shared_ptr<IIdGenerator>> idGenerator,
                 NotNull<std::shared_ptr<Time::ISystemClock>> clock,
                 std::shared_ptr<StoreFolder> folder, StorageBounds bounds, bool unnamedFiles)
    : serializer_(std::move(serializer)),
      idGenerator_(std::move(idGenerator)),
      clock_(std::move(clock)),
      folder_(std::move(folder)),
      bounds_(bounds),
      unnamedFiles_(unnamedFiles) {
  // Tries to hold the folder early. The result is not looked at, because push, pop and trim call
  // usable() again and handle a null folder themselves.
  folder_->usable();
}

Storage::~Storage() {
  // Each leftover carries the folder it was written in, so the removal goes to that folder even if
  // folder_ was remade since.
  for (const auto& leftover : leftovers_) {
    RemoveLogged(*leftover.folder, leftover.name, "Unable to remove tmp file ");
  }
}

// An exception from serializing or writing is logged and tracked here instead of reaching the
// caller. A text of exactly 1,048,576 bytes is still stored; one byte more and the event is
// dropped with a warning.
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
    const Written written = write(text);
    if (!written.folder) return;
    // Comes before the reporting below, so a full disk costs one warning for the whole run of
    // failures and not an error report for each event.
    if (IsOutOfRoom(written.lostTo)) {
      noteNoRoom(written.lostTo);
      return;
    }
    // Only a stored event ends a run of drops; a failure for another reason leaves the count
    // alone. An event saved as a copy after a failed rename has lostTo 0 and problems as well, so
    // it ends the run and is still reported.
    if (written.lostTo == 0) noteRoom();
    if (written.problems.empty()) return;
    if (written.unopened) {
      LOG(WARNING) << "Can't open file: " << At(*written.folder, written.name).string();
    }
    const int fd = written.folder->fd();
    const std::string report =
        Joined(written.problems) + fmt::format(" file name:\"{}\", size:{} b, last write time:{}",
                                               written.name, EventFiles::SizeText(fd, written.name),
                                               EventFiles::LastWriteTimeText(fd, written.name));
    LOG(ERROR) << report;
    Core::TrackException(kPushErrorType, report);
  } catch (const std::exception& e) {
    LOG(ERROR) << "Storage::push failed, error: " << e.what();
    Core::TrackException(kPushErrorType, e.what());
  }
}

void Storage::noteNoRoom(int error) {
  // The old count is tested, so only the first drop logs. After three drops in a row and then a
  // stored event, the log has one warning from here and one line from noteRoom that says 3.
  if (lostToNoRoom_++ == 0) {
    LOG(WARNING) << "Event store " << Quoted(folder_->path())
                 << " has no room: events are dropped until they can be written again ("
                 << Describe(error) << ")";
  }
}

void Storage::noteRoom() {
  if (lostToNoRoom_ == 0) return;
  LOG(INFO) << "Event store " << Quoted(folder_->path()) << " takes events again; " << lostToNoRoom_
            << " were dropped for lack of room";
  lostToNoRoom_ = 0;
}

// Nothing here checks that the name is free; both ways of writing take EEXIST as the sign to draw
// another one.
std::string Storage::newEventName() const { return idGenerator_->generate() + kExtension; }

Storage::Written Storage::write(const std::string& text) {
  Held folder = folder_->usable();
  // Returns once the event is stored, once a write fails in a folder that still exists (holding it
  // anew would not help), or when the attempts are used up. If the folder cannot be held, at first
  // or after remake, the loop ends and the empty result tells push so through its null folder.
  for (int attempt = 1; folder; ++attempt) {
    Written written;
    if (unnamedFiles_) {
      if (auto unnamed = writeUnnamed(folder, text)) written = std::move(*unnamed);
    }
    // The folder is null here only if writeUnnamed was not used or gave no value. Its other
    // results, failures included, set the folder, so the event is not written a second time in the
    // same attempt.
    if (!written.folder) written = writeNamed(folder, text);
    // Removed meanwhile by a cache cleaner, perhaps while it was held again: hold it anew.
    if (written.lostTo == 0 || !folder->isGone() || attempt == StoreFolder::kHoldAttempts)
      return written;
    folder = folder_->remake(folder);
  }
  return {};
}

// Writes the text to a file without a name and links it in under its final name, so other
// processes never see a partial event. No value sends write on to writeNamed in the same attempt;
// other failures come back as a Written with their error.
std::optional<Storage::Written> Storage::writeUnnamed(const Held& folder, const std::string& text) {
  EventFiles::UnnamedFile file = EventFiles::WriteUnnamed(folder->fd(), text);
  if (file.result.stage == WriteResult::Stage::Open &&
      EventFiles::IsUnsupported(file.result.error)) {
    return std::nullopt;
  }
  std::string final = newEventName();
  if (file.result.stage == WriteResult::Stage::Open) {
    return Written{folder,
                   final + kTmpExtension,
                   file.result.error,
                   true,
                   {"create and open: " + Describe(file.result.error)}};
  }
  if (file.result.stage == WriteResult::Stage::Write) {
    return Written{
        folder, final, file.result.error, false, {"write: " + Describe(file.result.error)}};
  }
  int error = EventFiles::LinkUnnamed(file.fd, folder->fd(), final);
  // The data is already written, so only the link is repeated, with a new name. The first link
  // above counts too: attempt runs from 1 to 7 here, which makes eight names at most.
  for (int attempt = 1; error == EEXIST && attempt < kNameAttempts; ++attempt) {
    final = newEventName();
    error = EventFiles::LinkUnnamed(file.fd, folder->fd(), final);
  }
  ::close(file.fd);
  // ENOENT in a folder still there: the system cannot name unnamed files.
  if (error == ENOENT && !folder->isGone()) return std::nullopt;
  if (error == 0) return Written{folder, final, 0, false, {}};
  // The descriptor is closed by now, and a file that never got a name goes away with it, so
  // nothing is left to clean up. If the folder is gone, this error makes write hold it anew.
  return Written{folder, final, error, false, {"rename: " + Describe(error)}};
}

// Writes "<stem>.json.tmp" in full and then publishes it as "<stem>.json". If either name is
// taken, that uses up one of the eight attempts and the next one starts over with a new id.
Storage::Written Storage::writeNamed(const Held& folder, const std::string& text) {
  std::string final;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    final = newEventName();
    const std::string temporary = final + kTmpExtension;
    const WriteResult result = EventFiles::WriteNew(folder->fd(), temporary, text);
    if (result.error == EEXIST) continue;
    if (result.stage == WriteResult::Stage::Open) {
      return {
          folder, temporary, result.error, true, {"create and open: " + Describe(result.error)}};
    }
    if (result.stage == WriteResult::Stage::Write) {
      return {folder, temporary, result.error, false, {"write: " + Describe(result.error)}};
    }
    const int published = EventFiles::PublishNoReplace(folder->fd(), temporary, final);
    if (published == 0) return {folder, final, 0, false, {}};
    if (published == EEXIST) {
      // The next attempt writes a new temporary file; without this removal the old one would stay
      // until trim finds it more than an hour old.
      EventFiles::Remove(folder->fd(), temporary);
      continue;
    }
    // A copy in a folder that is gone would fail as well. Returning the error lets write see
    // isGone and try again in a new folder.
    if (folder->isGone()) {
      return {folder, temporary, published, false, {"rename: " + Describe(published)}};
    }
    Written written{folder, {}, 0, false, {"rename: " + Describe(published)}};
    written.lostTo = copyFallback(folder, temporary, final, written.problems);
    // The copy leaves the temporary file in place, so that is normally the file the report
    // describes; the final name is used if the temporary one has vanished.
    written.name = Exists(*folder, temporary) ? temporary : final;
    return written;
  }
  // Reached when all eight names were taken. EEXIST is not a lack of room, so push reports it.
  return {folder, final, EEXIST, false, {"rename: " + Describe(EEXIST)}};
}

int Storage::copyFallback(const Held& folder, const std::string& temporary,
                          const std::string& final, std::vector<std::string>& problems) {
  {
    std::lock_guard lock(mutex_);
    // Recorded before the copy is tried, so the destructor removes the temporary file whether or
    // not the copy works. The lock covers only the list and is released before the file work.
    leftovers_.push_back({folder, temporary});
  }
  // For "a.json" this is "a.json.copy.tmp": pop passes it over, and trim removes it as stale if
  // the process dies before it is published.
  const std::string copy = final + ".copy" + kTmpExtension;
  int error = EventFiles::CopyNew(folder->fd(), temporary, copy, kMaxEventFileSize);
  if (error == 0) {
    error = EventFiles::PublishNoReplace(folder->fd(), copy, final);
    // A copy that could not take the final name is dropped at once. Unlike in writeNamed, a taken
    // name is not retried here and loses the event.
    if (error != 0) EventFiles::Remove(folder->fd(), copy);
  }
  if (error == 0) {
    LOG(WARNING) << "Can't rename file with event: " << At(*folder, temporary).string()
                 << ", file was copied as json";
    return 0;
  }
  LOG(WARNING) << "Can't copy file with event: " << At(*folder, temporary).string();
  problems.push_back("copy_file: " + Describe(error));
  return error;
}

// The limit itself still counts as fresh: a file 2,592,000 seconds old is kept, and one second
// later it is expired.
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
    // A failure does not stop the loop, so one stuck file does not keep the others from being
    // deleted. A file that trim or another process already removed is no failure.
    const int error = EventFiles::Remove(folder.fd(), name);
    if (error != 0 && error != ENOENT) {
      LOG(WARNING) << "Can't remove file with event: " << Shown(At(folder, name))
                   << ", error: " << Describe(error);
      removed = false;
    }
  }
  return removed;
}

// Null means that the folder could not be held or listed. When there is simply nothing to hand
// out, the result is a batch with no texts.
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
    // Only texts that were read count towards maxCount, so expired, popped or unreadable files do
    // not use it up.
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
      // The empty text stands for an unreadable file and for an empty one alike. Neither is marked
      // as popped.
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
    // Names are checked in the loop but marked only here, so two pops must not overlap.
    popped_.insert(names.begin(), names.end());
  }
  // Weak, so that a batch does not keep the store alive. It is empty unless a std::shared_ptr owns
  // the store, and then neither callback would do its work.
  const std::weak_ptr<Storage> store = weak_from_this();
  return std::make_unique<SerializedEvents>(
      std::move(texts),
      [store, folder, names] {
        const auto self = store.lock();
        if (!self) return true;
        // Deletes first and forgets after: the other way round, a pop in between could hand out
        // the same events again. A file that could not be deleted is forgotten too, so a later pop
        // returns it.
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
      // Asks the serializer itself: a text whose batch of one comes out empty would add nothing to
      // a larger batch.
      return !serializer_->makeBatch({std::move(read.text)}).empty();
    case Outcome::TooLarge:
    case Outcome::NotRegular:
      return false;
    case Outcome::OpenFailed:
      // Opening a link without following it fails with ELOOP, and that will not change on a later
      // try. Other open errors may pass, so the file is kept.
      return read.error != ELOOP;
    case Outcome::StatusFailed:
    case Outcome::ReadFailed:
      // A passing failure (no descriptors left, an I/O error) says nothing of the event.
      return true;
  }
  return true;
}

// Returns how many more files fit by count; bytes do not enter the number. With 10,000 allowed and
// 9,400 kept it is 600, and after deleting the oldest it is 0. With no folder held nothing is
// counted, so it is the full maxFiles.
std::size_t Storage::trim() {
  const Held folder = folder_->usable();
  if (!folder) return bounds_.maxFiles;
  std::vector<std::string> entries;
  const int error = List(folder.get(), entries);
  if (error != 0) {
    // The list stays empty after a failure, so the steps below find nothing to delete and the full
    // maxFiles is returned.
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
    // Events and temporary files have separate limits: a .tmp file 3,601 seconds old is removed,
    // while one of 3,600 may still have a live writer. A negative age, from a time in the future,
    // passes both.
    if (isEvent ? age > kEventStorageTime : age > kStaleTemporarySeconds) {
      RemoveLogged(*folder, name, "Unable to remove file ");
    } else if (isEvent && !isPopped(name)) {
      // A popped file is neither counted nor a candidate for the deletions below, since its batch
      // may still be in use. The age limit above applies to it all the same.
      stored.files.push_back(StoredFile{facts->lastWriteSeconds, name, facts->size});
      stored.bytes += facts->size;
    }
  }
  // What can never be sent goes before any event: first by its size alone, then by reading it.
  if (!stored.within(bounds_)) {
    stored.dropUnsendable([](const StoredFile& file) { return file.size <= kMaxEventFileSize; });
  }
  if (!stored.within(bounds_)) {
    // Opens and reads the files that are left, so it runs only when the cheap pass by size did not
    // bring the store within its bounds.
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
