#include "Tracking/EventRelay/Impl/StoreFolder.h"

#include <utility>

namespace Orvane::Tracking::Instant {

StoreFolder::StoreFolder(Core::UserFolder folder)
    : folder_(std::move(folder)), path_(folder_.path()) {}

void StoreFolder::hold() {
  auto held = folder_.hold(true);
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
  if (held_ != gone) return held_;
  held_ = folder_.holdIfUsable(true);
  return held_;
}

std::shared_ptr<const Core::HeldFolder> StoreFolder::usable() {
  auto folder = current();
  if (folder && !folder->isGone()) return folder;
  return remake(folder);
}

bool StoreFolder::replaceIfGone(std::shared_ptr<const Core::HeldFolder>& folder) {
  if (folder && !folder->isGone()) return false;
  auto again = remake(folder);
  if (!again || again == folder) return false;
  folder = std::move(again);
  return true;
}

}  // namespace Orvane::Tracking::Instant
