#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/base/EventPublisher.h"

namespace Orvane::Core {

// Runs each handler call at once on the notifying thread.
struct SyncExecutePolicy {
  static void Execute(const std::function<void()>& call) { call(); }
};

// Keeps observers in registration order (no duplicates, no nulls; not owned) and notifies them
// through Policy. Register and unregister never wait for a running notification and may be called
// from inside a handler. Notifications of different threads are serialised; the same thread may
// notify again from inside a handler. A handler unregistered while another thread notifies may
// still be called by that notification: its owner must outlive it.
template <typename T, typename Policy = SyncExecutePolicy>
class EventHandlerList : public virtual EventPublisher<T> {
 public:
  void RegisterEventHandler(T* handler) override {
    if (handler == nullptr) return;
    std::lock_guard lock(listMutex_);
    if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()) {
      handlers_.push_back(handler);
    }
  }

  void UnregisterEventHandler(T* handler) override {
    if (handler == nullptr) return;
    std::lock_guard lock(listMutex_);
    if (auto found = std::find(handlers_.begin(), handlers_.end(), handler);
        found != handlers_.end()) {
      handlers_.erase(found);
    }
  }

  // Calls call(handler) for each handler registered when the notification starts. An exception from
  // a handler ends the notification and reaches the caller.
  template <typename F>
  void PerformForEachEventHandler(F call) {
    std::vector<T*> snapshot;
    {
      std::lock_guard lock(listMutex_);
      snapshot = handlers_;
    }
    std::lock_guard execution(executionMutex_);
    for (T* handler : snapshot) {
      Policy::Execute(std::function<void()>(std::bind(call, handler)));
    }
  }

 private:
  std::vector<T*> handlers_;
  std::recursive_mutex listMutex_;
  std::recursive_mutex executionMutex_;
};

}  // namespace Orvane::Core
