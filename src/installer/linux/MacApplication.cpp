#include <glog/logging.h>

#include <memory>

#include "src/installer/IApplication.h"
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
InstallerLogic::Collaborators ProgramCollaborators() {
  InstallerLogic::Collaborators collaborators;
  collaborators.createUrlGenerator = [] { return std::make_unique<ConfigUrlGenerator>(); };
  collaborators.createSplash = [](ISplashEventObserver& observer) {
    return CreateSplash(observer);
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

class MacApplication : public IApplication {
 public:
  MacApplication() : logic_(ProgramCollaborators()) {}

  int Run() override {
    const bool failed = logic_.Start();
    LOG(INFO) << "Mac application stopped";
    return failed ? 1 : 0;
  }

 private:
  InstallerLogic logic_;
};

}  // namespace

std::unique_ptr<IApplication> IApplication::CreateInstance() {
  return std::make_unique<MacApplication>();
}

}  // namespace Orvane
