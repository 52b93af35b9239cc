#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Orvane {

// Holds back work that the first window does not need until that window is up: the program opens
// it once the window's loop runs, or when the run is asked to stop before (the work must then not
// wait for a loop that never comes). Safe for concurrent use.
class FirstWindowGate {
 public:
  // Lets every waiter through, now and later.
  void open();
  // Returns once the gate is open, or after `limit` at the latest, so that a window that never
  // shows holds nothing back for ever.
  void wait(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace Orvane
