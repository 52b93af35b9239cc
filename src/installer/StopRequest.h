#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace Orvane {

// A request to end the run as closing the window does, made from outside the window (a stop
// signal) and answered by the running application. Safe for concurrent use. The handler is called
// with the request's lock held: it must not call back into the request.
class StopRequest {
 public:
  // The request of this process: stop signals make it, the application answers it.
  static StopRequest& Process();

  // Records the request; the attached handler, or else the next one attached, is called once
  // with `reason`. Later requests are dropped.
  void request(const std::string& reason);
  // Makes `handler` the answer; called at once, on this thread, when a request is pending.
  void attach(std::function<void(const std::string& reason)> handler);
  // No answer from now on; returns after a handler call in progress.
  void detach();

 private:
  std::mutex mutex_;
  std::optional<std::string> pending_;
  bool requested_ = false;
  std::function<void(const std::string&)> handler_;
};

}  // namespace Orvane
