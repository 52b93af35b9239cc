#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/install/IInstallerExecutorObserver.h"
#include "src/logic/logic/ControllerContext.h"
#include "src/logic/logic/InstallerLogic.h"

namespace Orvane {

// An install script's result, handed from the runner's waiting thread to the logic thread.
struct ProcessFinished {
  std::string name;
  ProcessState state = ProcessState::NO_RESULT;
};

// Too little room on disk for the products not yet installed: the folder found short, what they
// need there and what it has.
struct DiskShortfall {
  boost::filesystem::path path;
  std::uint64_t required = 0;
  std::uint64_t available = 0;
};

// The controller's install handling: the disk check, the install script runners, their results,
// what the RetryPrompt decides after a failure (a silent retry, the retry dialog, the end of the
// run), and the end of the run once every product is installed. Runs on the controller's logic
// thread; runners report to `observer`, which hands their results here as ProcessFinished events.
class InstallFlow {
 public:
  InstallFlow(ControllerContext& context, const InstallerLogic::Collaborators& collaborators,
              IInstallerExecutorObserver& observer, bool& failed);
  InstallFlow(const InstallFlow&) = delete;
  InstallFlow& operator=(const InstallFlow&) = delete;

  // The install page's pass: the wait page, then every product that is not skipped.
  void RunPass();
  // Installs the downloaded ones of `items` at once, after one disk check for all of them.
  void Install(const std::vector<InstallerItem*>& items);
  // Checks the room the products not yet installed need, in the temporary folder, then in the
  // install folder; nothing when both have enough (or cannot be read). Asks nothing.
  std::optional<DiskShortfall> MissingRoom() const;
  // Reports the shortfall and asks the user for room as the RetryPrompt decides: the disk-space
  // dialog, whose Try Again retries every failed product, or nothing while another question is on
  // screen, whose answer does the same.
  void AskForRoom(const DiskShortfall& shortfall);
  // Ends the run successfully once every product is installed or skipped (reported once).
  void EndIfAllInstalled();
  void OnProcessStarted(const std::string& name);
  void OnProcessFinished(const ProcessFinished& result);
  // Ends the scripts still running, one runner after another: each sends its script's process
  // group SIGTERM, then SIGKILL when the script has not ended 3 s later, and joins its waiting
  // thread (a script that pkexec runs as root is out of the signals' reach: its launcher ends, and
  // the script ends itself once it sees its launcher gone). Returns once every runner is gone.
  void StopAll();

 private:
  void ProcessInstall(InstallerItem& item);
  void FinishInstall(InstallerItem& item);
  void FailInstall(InstallerItem& item, const ControllerContext::Params& exitState);
  ControllerContext::Params InstallParams(const InstallerItem& item) const;

  ControllerContext& context_;
  const InstallerLogic::Collaborators& collaborators_;
  IInstallerExecutorObserver& observer_;
  bool& failed_;
};

}  // namespace Orvane
