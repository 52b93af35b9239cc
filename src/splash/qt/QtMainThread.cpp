#include "src/splash/qt/QtMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include "src/splash/MainThread.h"

namespace Orvane {

std::unique_ptr<IMainThread> CreateQtMainThread() {
  // Receives the queued wake-ups. It lives in the dispatcher's loop and dies with it, taking the
  // pending ones along, so none reaches a destroyed dispatcher.
  auto context = std::make_shared<QObject>();
  MainThread::Loop loop;
  loop.run = [] { QCoreApplication::exec(); };
  // exit, not quit: quit asks every window to close, and the splash window refuses.
  loop.exit = [] { QCoreApplication::exit(0); };
  loop.wake = [context](IMainThread::Task drain) {
    QMetaObject::invokeMethod(context.get(), std::move(drain), Qt::QueuedConnection);
  };
  return std::make_unique<MainThread>(std::move(loop));
}

}  // namespace Orvane
