#include <glog/logging.h>

#include <memory>

#include "src/installer/IApplication.h"
#include "src/logic/logic/ConfigUrlGenerator.h"
#include "src/logic/logic/InstallerLogic.h"
#include "src/splash/CreateSplash.h"
#include "src/utils/PlatformUtils.h"
#include "src/utils/Settings.h"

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
  // The identity service client is not part of this build: the identifier is the one the
  // distribution gave (signature tag or file name), possibly empty.
  collaborators.resolveVisitorId = [](const std::shared_ptr<IStatisticsTracker>&) {
    return Settings::Get<std::string>(Settings::ID::VISITOR_ID, std::string());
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
