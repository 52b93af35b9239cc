#pragma once

#include <QObject>
#include <memory>

#include "src/splash/IMainThread.h"
#include "src/splash/MainThread.h"

namespace Orvane {

// The main-thread dispatcher over Qt's application loop. Needs a QApplication; construct it on the
// thread that runs that application.
class QtMainThread final : public IMainThread {
 public:
  QtMainThread();
  ~QtMainThread() override;
  QtMainThread(const QtMainThread&) = delete;
  QtMainThread& operator=(const QtMainThread&) = delete;

  bool IsMainThread() const override;
  bool RunSync(Task task) override;
  void Post(Task task) override;
  void RunLoop() override;
  void RequestStop() override;
  void SetFailureHandler(std::function<void(std::exception_ptr)> handler) override;

 private:
  // Receives the queued wake-ups; pending ones die with it, so none reaches a destroyed dispatcher.
  std::unique_ptr<QObject> context_;
  std::unique_ptr<MainThread> dispatcher_;
};

}  // namespace Orvane
