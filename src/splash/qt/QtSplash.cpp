#include "src/splash/qt/QtSplash.h"

#include <QApplication>

#include "platform/os/AppLocations.h"
#include "src/splash/CreateSplash.h"
#include "src/splash/qt/QtMainThread.h"
#include "src/splash/qt/QtSplashView.h"
#include "src/utils/Eula.h"
#include "src/utils/Resources.h"

namespace Orvane {

namespace {

// The product icon in the resources folder; without a readable PNG or JPEG there the start page
// shows no icon.
constexpr const char* kIconFile = "icon.png";

std::string IconPath() { return Util::GetResourcesPath() + "/" + kIconFile; }

}  // namespace

void EnsureQtApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "installer";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own teardown at process exit would race the other static objects.
  auto* application = new QApplication(argc, argv);
  application->setQuitOnLastWindowClosed(false);
}

std::unique_ptr<ISplash> CreateQtSplash(ISplashEventObserver& observer,
                                        SplashCore::Environment environment,
                                        const std::string& iconPath) {
  EnsureQtApplication();
  return std::make_unique<SplashCore>(observer, CreateQtMainThread(),
                                      std::make_unique<QtSplashView>(iconPath),
                                      std::move(environment));
}

std::unique_ptr<ISplash> CreateSplash(ISplashEventObserver& observer) {
  SplashCore::Environment environment{[] { return Util::ReadEulaLocalized(); },
                                      Core::AppLocations::ApplicationsFolder().string()};
  return CreateQtSplash(observer, std::move(environment), IconPath());
}

}  // namespace Orvane
