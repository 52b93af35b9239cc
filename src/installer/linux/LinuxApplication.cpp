#include <glog/logging.h>

#include <QCoreApplication>
#include <QTimer>
#include <memory>

#include "Tracking/EventRelay/Tracker.h"
#include "src/install/IInstallerExecutor.h"
#include "src/installer/DeferredDownloadAdapter.h"
#include "src/installer/FirstWindowGate.h"
#include "src/installer/IApplication.h"
#include "src/installer/LeftoverSweep.h"
#include "src/installer/StopRequest.h"
#include "src/logic/helpers/VisitorIdProvider.h"
#include "src/logic/logic/ConfigUrlGenerator.h"
#include "src/logic/logic/EasyAFM.h"
#include "src/logic/logic/InstallerLogic.h"
#include "src/logic/tracker/json/StatisticsTracker.h"
#include "src/splash/CreateSplash.h"
#include "src/utils/DebugVariable.h"
#include "src/utils/InstanceMutex.h"
#include "src/utils/LocalePersistence.h"
#include "src/utils/Settings.h"

namespace Orvane {
namespace {

// Certificate authorities to trust instead of the system's, for runs against local HTTPS servers.
constexpr const char* kCaBundleVariable = "ORVANE_CA_BUNDLE";

EasyAFM::Options DownloadOptions() {
  EasyAFM::Options options;
  // The download manager's connection metrics go to the same analytics as the installer's events.
  options.applicationTracker = Tracking::Instant::Tracker::GetInstance();
  if (const auto caBundle = Util::DebugOnlyVariable(kCaBundleVariable)) {
    options.caBundlePath = *caBundle;
  }
  return options;
}

// The real parts of the program. The controller's first request (the visitor identifier's, which
// loads the network libraries) waits behind `firstWindow`.
InstallerLogic::Collaborators ProgramCollaborators(FirstWindowGate& firstWindow) {
  InstallerLogic::Collaborators collaborators;
  // The download manager starts with the first download, which comes after the first window.
  collaborators.createDownloadAdapter = [](std::shared_ptr<EventLoop> loop) {
    return std::make_shared<DeferredDownloadAdapter>(
        [loop = std::move(loop)] { return std::make_shared<EasyAFM>(loop, DownloadOptions()); });
  };
  collaborators.createUrlGenerator = [] { return std::make_unique<ConfigUrlGenerator>(); };
  collaborators.createStatisticsTracker = [] { return StatisticsTracker::Create(); };
  collaborators.createSplash = [](ISplashEventObserver& observer) {
    return CreateSplash(observer);
  };
  collaborators.resolveVisitorId =
      [&firstWindow](const std::shared_ptr<IStatisticsTracker>& tracker) {
        firstWindow.wait();
        return VisitorIdProvider::GetVisitorId(tracker, VisitorIdProvider::ProgramParameters(),
                                               VisitorIdProvider::ProgramExtraParameters());
      };
  collaborators.createInstanceLock = [](const std::string& name) {
    return Util::CreateMutexInstance(name.c_str());
  };
  collaborators.createInstallerExecutor = [](IInstallerExecutorObserver& observer,
                                             const InstallerItem& item) {
    return CreateInstallerExecutor(observer, item.id, item.localPath, item.sha256);
  };
  collaborators.setLocale = &Util::SetLocale;
  return collaborators;
}

class LinuxApplication : public IApplication {
 public:
  LinuxApplication() : logic_(ProgramCollaborators(firstWindow_)) {}

  // A stop requested while the run goes on ends it as closing the window does.
  int Run() override {
    StopRequest::Process().attach([this](const std::string& reason) {
      LOG(INFO) << "Stop requested: " << reason;
      firstWindow_.open();
      logic_.RequestStop(reason);
    });
    // Runs once the window's loop does, the window shown: the first window does not wait for it.
    QTimer::singleShot(0, QCoreApplication::instance(), [this] {
      firstWindow_.open();
      leftovers_.start();
    });
    const bool failed = logic_.Start();
    StopRequest::Process().detach();
    LOG(INFO) << "Mac application stopped";
    return failed ? 1 : 0;
  }

 private:
  FirstWindowGate firstWindow_;
  InstallerLogic logic_;
  // Joined when the application goes, before the program removes its own temporary folder.
  LeftoverSweep leftovers_;
};

}  // namespace

std::unique_ptr<IApplication> IApplication::CreateInstance() {
  return std::make_unique<LinuxApplication>();
}

}  // namespace Orvane
