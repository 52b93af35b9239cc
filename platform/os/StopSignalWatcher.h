#pragma once

#include <functional>
#include <memory>

namespace Orvane::Core {

// Turns SIGTERM, SIGINT and SIGHUP into a request to stop instead of an abrupt end. While the
// object lives, the first of these signals calls `onStop` with its number, once, on a thread of the
// watcher's own (whatever it throws is logged and reported with Core::ReportCurrentException);
// later ones are absorbed, since the stop is under way. Children that the process starts get the
// default dispositions back when they exec. The destructor puts the previous dispositions back
// and joins the thread. One object per process: make it on the main thread, before other threads
// start; throws std::system_error when it cannot be set up.
class StopSignalWatcher {
 public:
  explicit StopSignalWatcher(std::function<void(int signal)> onStop);
  ~StopSignalWatcher();
  StopSignalWatcher(const StopSignalWatcher&) = delete;
  StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::Core
