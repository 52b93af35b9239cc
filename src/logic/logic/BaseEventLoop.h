#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/crash/TrackException.h"

namespace Orvane {

// A queue of typed value events drained by one consumer thread. Producers post from any thread;
// the consumer handles the events one at a time, in posting order, without holding the lock.
// Handlers are registered before run() starts; registering while it runs is not supported.
class BaseEventLoop {
 public:
  BaseEventLoop() = default;
  BaseEventLoop(const BaseEventLoop&) = delete;
  BaseEventLoop& operator=(const BaseEventLoop&) = delete;
  virtual ~BaseEventLoop() = default;

  // Registers handler for events of type T; several handlers per type run in registration order.
  template <class T, class F>
  void on(F handler) {
    std::lock_guard lock(mutex_);
    handlers_[std::type_index(typeid(T))].emplace_back(
        [handler = std::move(handler)](const std::any& event) mutable {
          const T* value = std::any_cast<T>(&event);
          if (value == nullptr) {
            throw std::bad_any_cast();
          }
          T copy = *value;
          handler(copy);
        });
  }

  // Any thread. Queues T{args...} at the back and wakes the consumer.
  template <class T, class... Args>
  void postEvent(Args&&... args) {
    {
      std::lock_guard lock(mutex_);
      queue_.emplace_back(std::any(T{std::forward<Args>(args)...}));
    }
    condition_.notify_all();
  }

  // The consumer loop; returns once stop() has been called. Events left in the queue are dropped.
  void run() {
    while (!stopped_) {
      std::any event;
      {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [this] { return !queue_.empty() || stopped_; });
        if (stopped_ || queue_.empty()) {
          continue;
        }
        event = std::move(queue_.front());
        queue_.pop_front();
      }
      dispatchEvent(event);
    }
  }

  // Calls the handlers of the event's type. A handler that throws is reported and the next one
  // runs: an exception must not end the consumer thread. Events of unknown types are dropped.
  void dispatchEvent(const std::any& event) {
    const auto found = handlers_.find(std::type_index(event.type()));
    if (found == handlers_.end()) {
      return;
    }
    for (auto& handler : found->second) {
      try {
        handler(event);
      } catch (const std::exception& e) {
        ReportHandlerFailure(event, e.what());
      } catch (...) {
        ReportHandlerFailure(event, "unknown exception");
      }
    }
  }

  // Any thread. The event being handled completes; no further event is handled.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    condition_.notify_all();
  }

 private:
  // TrackException writes the one ERROR line.
  static void ReportHandlerFailure(const std::any& event, const std::string& what) {
    Core::TrackException(std::string("event handler for ") + event.type().name(), what);
  }

  std::unordered_map<std::type_index, std::vector<std::function<void(const std::any&)>>> handlers_;
  std::deque<std::any> queue_;
  std::condition_variable condition_;
  std::mutex mutex_;
  std::atomic<bool> stopped_{false};
};

}  // namespace Orvane
