#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tracking/EventRelay/Event.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::Tracking::Instant {

// Stored event texts handed out by IStorage::pop. Destroying it without a commit hands the same
// files out again to later pops. Used on one thread.
class ISerializedEvents {
 public:
  virtual ~ISerializedEvents() = default;
  virtual const std::vector<std::string>& get() const = 0;
  // Deletes the files; false when one of them could not be deleted (it is handed out again later).
  virtual bool commit() = 0;
};

// The event store: one file per event in a folder that several processes share.
// push runs on one writer thread, pop and what it hands out on one reader thread, trim on either;
// none of them throws.
class IStorage {
 public:
  virtual ~IStorage() = default;
  // Writes one event file; failures are logged and reported, and the event is lost.
  virtual void push(const Event& event) = 0;
  // Up to `maxCount` stored texts not handed out yet; expired files and files too large to be an
  // event met on the way are deleted.
  // Null when the folder cannot be read.
  virtual std::unique_ptr<ISerializedEvents> pop(std::size_t maxCount) = 0;
  // Deletes every expired event file and stale temporary files, and unlinks whatever else bears
  // such a name but is neither a file nor a folder (a FIFO, a link); beyond the store's bounds,
  // first the files that cannot be sent, then the oldest event files. Returns how many more events
  // fit within the bounds.
  virtual std::size_t trim() = 0;
  // Retention time in seconds.
  virtual std::int64_t getEventStorageTime() const = 0;
  virtual const ioPath& getDirectory() const = 0;
};

// Makes file name stems. Safe for concurrent use.
class IIdGenerator {
 public:
  virtual ~IIdGenerator() = default;
  // A new stem of digits, unique within the process.
  virtual std::string generate() const = 0;
};

// The inter-process lock that lets one process of a store send. Used by one thread.
class IConcurrency {
 public:
  virtual ~IConcurrency() = default;
  // True when this object holds the lock; otherwise tries once more to take it.
  virtual bool tryLock() = 0;
  // Gives the lock up (for instance when the server asks to stop sending).
  virtual void unlock() = 0;
};

}  // namespace Orvane::Tracking::Instant
