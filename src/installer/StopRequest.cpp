/*
 * Hands one stop reason to a handler, whichever of the two comes first: request() parks the reason
 * when no handler is attached, and attach() delivers it.
 */
#include "src/installer/StopRequest.h"

namespace Orvane {

StopRequest& StopRequest::Process() {
  static StopRequest request;
  return request;
}

void StopRequest::request(const std::string& reason) {
  std::lock_guard lock(mutex_);
  if (requested_) return;
  requested_ = true;
  if (handler_) {
    handler_(reason);
  } else {
    pending_ = reason;
  }
}

void StopRequest::attach(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
  if (pending_ && handler_) {
    handler_(*pending_);
    // Cleared after delivery, so a later attach does not hand over the same reason again.
    pending_.reset();
  }
}

void StopRequest::detach() {
  std::lock_guard lock(mutex_);
  handler_ = nullptr;
}

}  // namespace Orvane
