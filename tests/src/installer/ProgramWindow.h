#pragma once

#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <memory>
#include <string>

#include "src/install/IInstallerExecutor.h"
#include "src/logic/logic/ConfigUrlGenerator.h"
#include "src/logic/logic/EasyAFM.h"
#include "src/logic/logic/InstallerLogic.h"
#include "src/splash/CreateSplash.h"
#include "src/utils/InstanceMutex.h"
#include "src/utils/LocalePersistence.h"

// The controller with every part of the program but its shell, and the way to the window's
// controls, for runs driven from the window's own thread.
namespace Orvane::Test {

// The control of the splash window named `name`; null while there is none.
template <class T>
T* FindInWindow(const char* name) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == "splashWindow") return window->findChild<T*>(name);
  }
  return nullptr;
}

// The program's parts with `visitorId` as the resolved visitor identifier and an instance lock of
// this process alone; no statistics tracker.
inline InstallerLogic::Collaborators ProgramParts(const std::string& visitorId) {
  InstallerLogic::Collaborators parts;
  parts.createDownloadAdapter = [](std::shared_ptr<EventLoop> loop) {
    return std::make_shared<EasyAFM>(std::move(loop));
  };
  parts.createUrlGenerator = [] { return std::make_unique<ConfigUrlGenerator>(); };
  parts.createSplash = [](ISplashEventObserver& observer) { return CreateSplash(observer); };
  parts.resolveVisitorId = [visitorId](const std::shared_ptr<IStatisticsTracker>&) {
    return visitorId;
  };
  parts.createInstanceLock = [](const std::string& name) {
    return Util::CreateMutexInstance((name + std::to_string(::getpid())).c_str());
  };
  parts.createInstallerExecutor = [](IInstallerExecutorObserver& observer,
                                     const InstallerItem& item) {
    return CreateInstallerExecutor(observer, item.id, item.localPath, item.sha256);
  };
  parts.setLocale = &Util::SetLocale;
  return parts;
}

}  // namespace Orvane::Test
