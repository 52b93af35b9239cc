/*
 * Keeps one shared handle to the store's folder, which callers copy out under a mutex and replace
 * through remake once it is gone.
 */
#include "Tracking/EventRelay/Impl/StoreFolder.h"

#include <utility>

namespace Orvane::Tracking::Instant {

StoreFolder::StoreFolder(Core::UserFolder folder)
    : StoreFolder(folder.path(), [folder] { return folder.hold(true); }) {}

StoreFolder::StoreFolder(ioPath path, Holder holder)
    : path_(std::move(path)), holder_(std::move(holder)) {}

void StoreFolder::hold() {
  // Runs before the lock is taken, so a refusal that throws leaves the handle held earlier in
  // place.
  auto held = holder_();
  std::lock_guard lock(mutex_);
  held_ = std::move(held);
}

std::shared_ptr<const Core::HeldFolder> StoreFolder::current() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::shared_ptr<const Core::HeldFolder> StoreFolder::remake(
    const std::shared_ptr<const Core::HeldFolder>& gone) {
  std::lock_guard lock(mutex_);
  // Of two callers that saw the same folder vanish, the second finds a newer handle here and takes
  // it.
  if (held_ != gone) return held_;
  try {
    held_ = holder_();
  } catch (const Core::UserFolderRefused&) {
    held_ = nullptr;  // logged where it was refused
  }
  return held_;
}

std::shared_ptr<const Core::HeldFolder> StoreFolder::usable() {
  auto folder = current();
  if (folder && !folder->isGone()) return folder;
  return remake(folder);
}

}  // namespace Orvane::Tracking::Instant
