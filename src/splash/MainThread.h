#pragma once

#include <functional>
#include <memory>

#include "src/splash/IMainThread.h"

namespace Orvane {

// The dispatcher behind IMainThread, independent of any toolkit. The toolkit lends it its loop
// through Loop; without one it runs a loop of its own (a queue drained on the main thread), which
// is what the toolkit-free tests use. Construct and destroy it on the main thread; destroying it
// drops the Loop, and with it whatever the toolkit still holds of pending wake-ups.
class MainThread final : public IMainThread {
 public:
  struct Loop {
    // Main thread: runs the toolkit's loop until exit is called.
    std::function<void()> run;
    // Main thread: makes run return.
    std::function<void()> exit;
    // Any thread, never blocks: has the toolkit run drain on the main thread soon.
    std::function<void(IMainThread::Task drain)> wake;
  };

  MainThread();
  explicit MainThread(Loop loop);
  ~MainThread() override;
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  bool IsMainThread() const override;
  bool RunSync(Task task) override;
  void Post(Task task) override;
  void RunLoop() override;
  void RequestStop() override;
  void SetFailureHandler(std::function<void(std::exception_ptr)> handler) override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane
