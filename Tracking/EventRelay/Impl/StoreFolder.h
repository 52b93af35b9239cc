#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/filesystem/HeldFolder.h"
#include "platform/filesystem/UserFolder.h"
#include "platform/filesystem/ioPath.h"

namespace Orvane::Tracking::Instant {

// The event store's folder, checked once and held for the run: the store and its lock make,
// read, rename and delete their files only relative to the folder held, never by its path, so
// that re-pointing the path after the check changes nothing. A folder that went away while held
// (a cache cleaner) is checked, made and held again through the same Core::UserFolder.
// Safe for concurrent use.
class StoreFolder {
 public:
  // Checks, makes and holds the folder; throws Core::UserFolderRefused (logged) when it cannot.
  using Holder = std::function<std::shared_ptr<const Core::HeldFolder>()>;
  // How often one use of the folder holds it anew when it keeps being removed: more in a row
  // is no passing race.
  static constexpr int kHoldAttempts = 8;

  explicit StoreFolder(Core::UserFolder folder);
  // The folder at `path`, held by `holder`: a test's holder can strike as a cache cleaner would
  // between a hold and the folder's use.
  StoreFolder(ioPath path, Holder holder);
  StoreFolder(const StoreFolder&) = delete;
  StoreFolder& operator=(const StoreFolder&) = delete;

  // Where the folder is found: for log lines and the directory watcher, never to reach a file.
  const ioPath& path() const { return path_; }

  // Checks, makes and holds the folder. Throws Core::UserFolderRefused (logged once per cause)
  // when the folder is refused or cannot be made.
  void hold();
  // The folder held now; null when none could be held yet.
  std::shared_ptr<const Core::HeldFolder> current() const;
  // Holds the folder anew when `gone` (the held one, or null) is still current; otherwise gives
  // what another caller held meanwhile. Null when it cannot be held (logged once per cause).
  std::shared_ptr<const Core::HeldFolder> remake(
      const std::shared_ptr<const Core::HeldFolder>& gone);

  // The folder held now; when it was removed (a cache cleaner) or none was held yet, held anew
  // (remake). Null when none can be held (logged once per cause).
  std::shared_ptr<const Core::HeldFolder> usable();

 private:
  const ioPath path_;
  const Holder holder_;
  // Guards held_; the check and the making of the folder run under it, so one caller remakes.
  mutable std::mutex mutex_;
  std::shared_ptr<const Core::HeldFolder> held_;
};

}  // namespace Orvane::Tracking::Instant
