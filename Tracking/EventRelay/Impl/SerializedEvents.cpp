/*
 * Settles a popped batch once: a set commitFiles_ marks the batch as open, so commit calls and
 * clears it, and the destructor releases a batch that is still open.
 */
#include "Tracking/EventRelay/Impl/SerializedEvents.h"

#include <glog/logging.h>

namespace Orvane::Tracking::Instant {

SerializedEvents::SerializedEvents(std::vector<std::string> texts,
                                   std::function<bool()> commitFiles,
                                   std::function<void()> releaseFiles)
    : texts_(std::move(texts)),
      commitFiles_(std::move(commitFiles)),
      releaseFiles_(std::move(releaseFiles)) {}

SerializedEvents::~SerializedEvents() {
  if (!commitFiles_) return;
  try {
    releaseFiles_();
  } catch (const std::exception& e) {
    LOG(ERROR) << "~SerializedEvents failed, error: " << e.what();
  }
}

bool SerializedEvents::commit() {
  if (!commitFiles_) return true;
  try {
    const bool deleted = commitFiles_();
    // Cleared only once the call returns, even with false; after an exception the destructor still
    // releases the files.
    commitFiles_ = nullptr;
    return deleted;
  } catch (const std::exception& e) {
    LOG(ERROR) << "SerializedEvents::commit failed, error: " << e.what();
    return false;
  }
}

}  // namespace Orvane::Tracking::Instant
