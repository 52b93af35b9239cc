#include "src/splash/qt/QtMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace Orvane {

QtMainThread::QtMainThread() : context_(std::make_unique<QObject>()) {
  MainThread::Loop loop;
  loop.run = [] { QCoreApplication::exec(); };
  // exit, not quit: quit asks every window to close, and the splash window refuses.
  loop.exit = [] { QCoreApplication::exit(0); };
  loop.wake = [this] {
    QMetaObject::invokeMethod(
        context_.get(), [this] { dispatcher_->Drain(); }, Qt::QueuedConnection);
  };
  dispatcher_ = std::make_unique<MainThread>(std::move(loop));
}

QtMainThread::~QtMainThread() {
  dispatcher_.reset();
  context_.reset();
}

bool QtMainThread::IsMainThread() const { return dispatcher_->IsMainThread(); }
bool QtMainThread::RunSync(Task task) { return dispatcher_->RunSync(std::move(task)); }
void QtMainThread::Post(Task task) { dispatcher_->Post(std::move(task)); }
void QtMainThread::RunLoop() { dispatcher_->RunLoop(); }
void QtMainThread::RequestStop() { dispatcher_->RequestStop(); }
void QtMainThread::SetFailureHandler(std::function<void(std::exception_ptr)> handler) {
  dispatcher_->SetFailureHandler(std::move(handler));
}

}  // namespace Orvane
