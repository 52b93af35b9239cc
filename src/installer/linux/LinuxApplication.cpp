#include <glog/logging.h>

#include <memory>

#include "src/installer/IApplication.h"
#include "src/installer/SplashObserverRelay.h"
#include "src/installer/StopRequest.h"
#include "src/logic/helpers/VisitorIdProvider.h"
#include "src/logic/logic/ConfigUrlGenerator.h"
#include "src/logic/logic/InstallerLogic.h"
#include "src/splash/CreateSplash.h"
#include "src/utils/PlatformUtils.h"

namespace Orvane {
namespace {

// The real parts of the program. The download adapter and the statistics tracker are not part of
// this build: the controller logs their absence, and without a download adapter the run ends
// with a failure once the configuration URL is known.
// The splash reports to the controller through `relay`.
InstallerLogic::Collaborators ProgramCollaborators(SplashObserverRelay& relay) {
  InstallerLogic::Collaborators collaborators;
  collaborators.createUrlGenerator = [] { return std::make_unique<ConfigUrlGenerator>(); };
  collaborators.createSplash = [&relay](ISplashEventObserver& observer) {
    relay.setTarget(observer);
    return CreateSplash(relay);
  };
  collaborators.resolveVisitorId = [](const std::shared_ptr<IStatisticsTracker>& tracker) {
    return VisitorIdProvider::GetVisitorId(tracker, VisitorIdProvider::ProgramParameters(),
                                           VisitorIdProvider::ProgramExtraParameters());
  };
  collaborators.createInstanceLock = [](const std::string& name) {
    return Util::CreateMutexInstance(name.c_str());
  };
  return collaborators;
}

class LinuxApplication : public IApplication {
 public:
  LinuxApplication() : logic_(ProgramCollaborators(relay_)) {}

  // A stop requested while the run goes on ends it as closing the window does.
  int Run() override {
    StopRequest::Process().attach([this](const std::string& reason) {
      LOG(INFO) << "Stop requested: " << reason;
      relay_.requestExit(reason);
    });
    const bool failed = logic_.Start();
    StopRequest::Process().detach();
    LOG(INFO) << "Mac application stopped";
    return failed ? 1 : 0;
  }

 private:
  SplashObserverRelay relay_;
  InstallerLogic logic_;
};

}  // namespace

std::unique_ptr<IApplication> IApplication::CreateInstance() {
  return std::make_unique<LinuxApplication>();
}

}  // namespace Orvane
