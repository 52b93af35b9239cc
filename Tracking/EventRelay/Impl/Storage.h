#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Tracking/EventRelay/ISerializer.h"
#include "Tracking/EventRelay/IStorage.h"
#include "Tracking/EventRelay/Impl/StoreFolder.h"
#include "platform/base/ISystemClock.h"
#include "platform/base/NotNull.h"
#include "platform/filesystem/HeldFolder.h"
#include "platform/filesystem/UserFolder.h"

namespace Orvane::Tracking::Instant {

// How much a store keeps at most; trim deletes the oldest event files beyond it.
struct StorageBounds {
  std::size_t maxFiles = 10'000;
  std::uint64_t maxBytes = 50ull * 1024 * 1024;
};

// The event store: "<stem>.json" files (0600) in a private folder (0700) that the processes of one
// company and product share. A file appears under its final name only whole, by a rename that
// never replaces another file; "<stem>.json.tmp" files are never read. Files live until a commit
// deletes them or they are older than 30 days; trim also keeps the folder within its bounds,
// removing files that can never be sent (too large, unreadable, not an event) before any event.
// The folder is checked and held once (StoreFolder); every file step goes relative to it. A folder
// removed while an event is written (a cache cleaner) is held anew and the write tried again, a
// few times at most. Writes that fail for lack of room drop their events with one WARNING until
// one works again, which is one INFO line.
//
// Always owned by a std::shared_ptr: what pop hands out refers back to the store weakly.
// push, pop and trim may run on different threads; see IStorage for which.
class Storage final : public IStorage, public std::enable_shared_from_this<Storage> {
 public:
  static constexpr std::int64_t kEventStorageTime = 2'592'000;
  // Larger event files are never read: push does not write them and pop deletes them.
  static constexpr std::size_t kMaxEventFileSize = 1024 * 1024;

  // The folder "<cache root>/<companyName>/<productName>/EventsStorage"; both names must be
  // identifiers ([A-Za-z0-9._-], no ".."), else std::invalid_argument. The folder is made and
  // held only as Core::UserFolder allows, else Core::UserFolderRefused.
  Storage(NotNull<std::shared_ptr<ISerializer>> serializer, const std::string& companyName,
          const std::string& productName, NotNull<std::shared_ptr<IIdGenerator>> idGenerator,
          NotNull<std::shared_ptr<Time::ISystemClock>> clock);
  // The store in `folder` (absolute), made with its missing parents and held as Core::UserFolder
  // allows for a base folder alone (a failure is logged; push tries again). Files are written
  // without a name and then named; with `unnamedFiles` false, or where the file system cannot do
  // that, they are written as "<stem>.json.tmp" and renamed.
  Storage(NotNull<std::shared_ptr<ISerializer>> serializer,
          NotNull<std::shared_ptr<IIdGenerator>> idGenerator,
          NotNull<std::shared_ptr<Time::ISystemClock>> clock, ioPath folder,
          StorageBounds bounds = {}, bool unnamedFiles = true);
  // The same in the folder that `folder` holds, held now unless it is already.
  Storage(NotNull<std::shared_ptr<ISerializer>> serializer,
          NotNull<std::shared_ptr<IIdGenerator>> idGenerator,
          NotNull<std::shared_ptr<Time::ISystemClock>> clock, std::shared_ptr<StoreFolder> folder,
          StorageBounds bounds = {}, bool unnamedFiles = true);
  // Removes the temporary files this store left behind, and no others.
  ~Storage() override;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  static Core::UserFolder FolderFor(const std::string& companyName, const std::string& productName);

  void push(const Event& event) override;
  std::unique_ptr<ISerializedEvents> pop(std::size_t maxCount) override;
  std::size_t trim() override;
  std::int64_t getEventStorageTime() const override { return kEventStorageTime; }
  const ioPath& getDirectory() const override { return folder_->path(); }
  // The folder held, for the store's lock.
  const std::shared_ptr<StoreFolder>& folder() const { return folder_; }

 private:
  using Held = std::shared_ptr<const Core::HeldFolder>;
  struct Written;
  // A temporary file this store kept after publishing a copy of it.
  struct Leftover {
    Held folder;
    std::string name;
  };

  // Writes `text` as a new event file; a folder removed meanwhile is held anew and the write
  // tried again, a few times at most.
  Written write(const std::string& text);
  // No value when the file system cannot write or name unnamed files.
  std::optional<Written> writeUnnamed(const Held& folder, const std::string& text);
  Written writeNamed(const Held& folder, const std::string& text);
  std::string newEventName() const;
  // Publishes a copy of `temporary` when it cannot be renamed; the error that lost the event, 0
  // when the copy keeps it.
  int copyFallback(const Held& folder, const std::string& temporary, const std::string& final,
                   std::vector<std::string>& problems);
  // A write that failed for lack of room: one WARNING when writes start failing so, one INFO
  // (noteRoom) once one works again.
  void noteNoRoom(int error);
  void noteRoom();
  bool isExpired(std::int64_t lastWriteSeconds) const;
  // False when the file `name` proves unsendable: too large, not a regular file, a link, or not
  // an event a batch would carry. A passing failure to read it keeps it.
  bool isSendable(const Core::HeldFolder& folder, const std::string& name) const;
  bool isPopped(const std::string& name) const;
  void forget(const std::vector<std::string>& names);
  bool removeFiles(const Core::HeldFolder& folder, const std::vector<std::string>& names);

  const NotNull<std::shared_ptr<ISerializer>> serializer_;
  const NotNull<std::shared_ptr<IIdGenerator>> idGenerator_;
  const NotNull<std::shared_ptr<Time::ISystemClock>> clock_;
  const std::shared_ptr<StoreFolder> folder_;
  const StorageBounds bounds_;
  const bool unnamedFiles_;
  // Guards the two members below; held only while one of them is read or changed, never while
  // the folder is held anew.
  mutable std::mutex mutex_;
  // Names of the files handed out by pop and neither committed nor released yet.
  std::set<std::string> popped_;
  std::vector<Leftover> leftovers_;
  // Events dropped for lack of room since writes last worked; push alone touches it.
  std::size_t lostToNoRoom_ = 0;
};

}  // namespace Orvane::Tracking::Instant
