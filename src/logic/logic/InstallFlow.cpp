/*
 * Installs the downloaded products of the bundle and turns each script's result into a finished
 * product, a retry, a question to the user or the end of the run. An install pass checks the disk
 * once, then starts one runner per product. The runners' results come back as ProcessFinished
 * events, so they are handled one at a time on the logic thread. The product's status decides
 * whether a result still counts, and failures leave it at INSTALL_FAILED, where a later retry
 * finds it. The error totals, the run's state and the exit flag are shared with the rest of the
 * controller through the context.
 */
#include "src/logic/logic/InstallFlow.h"

#include <glog/logging.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/crash/TrackException.h"
#include "src/logic/logic/Events.h"
#include "src/utils/DiscSpace.h"
#include "src/utils/Settings.h"
#include "src/utils/TempDir.h"

namespace Orvane {
namespace {

// The disk space an install needs, as a multiple of its disk image's size.
constexpr std::uint64_t kDiskSpaceFactor = 5;

// The states reported as EXIT_STATE under their own name. PRODUCT_RUNNING needs no entry because
// OnProcessFinished handles it before a name is looked up.
constexpr std::array<std::pair<ProcessState, std::string_view>, 7> kExitStateNames{{
    {ProcessState::UNKNOWN_ERROR, "UNKNOWN_ERROR"},
    {ProcessState::INSTALLER_PREPARATION_CANCELLED, "INSTALLER_PREPARATION_CANCELLED"},
    {ProcessState::INSTALLER_RETRY_CANCELLED, "INSTALLER_RETRY_CANCELLED"},
    {ProcessState::PRODUCT_STARTED_ON_UNINSTALL, "PRODUCT_STARTED_ON_UNINSTALL"},
    {ProcessState::INSTALLER_ERROR, "INSTALLER_ERROR"},
    {ProcessState::UNINSTALLER_ERROR, "UNINSTALLER_ERROR"},
    {ProcessState::INCORRECT_PATH, "INCORRECT_PATH"},
}};

// A state without an entry gives "UNKNOWN": NO_RESULT, posted when a runner throws, is reported
// that way.
std::string ExitStateName(ProcessState state) {
  for (const auto& [value, name] : kExitStateNames) {
    if (value == state) {
      return std::string(name);
    }
  }
  return "UNKNOWN";
}

}  // namespace

// Keeps references only, so the context, the collaborators, the observer and the flag must outlive
// this object.
InstallFlow::InstallFlow(ControllerContext& context,
                         const InstallerLogic::Collaborators& collaborators,
                         IInstallerExecutorObserver& observer, bool& failed)
    : context_(context), collaborators_(collaborators), observer_(observer), failed_(failed) {}

// Passes on products in other states too; Install picks out the downloaded ones.
void InstallFlow::RunPass() {
  context_.splash.SetPage(ISplash::WAIT);
  std::vector<InstallerItem*> items;
  for (auto& item : context_.bundle) {
    if (item.Status() != InstallerStatus::SKIPPED) {
      items.push_back(&item);
    }
  }
  Install(items);
}

// All or nothing with regard to room: on a shortfall no script starts and the ready products
// become INSTALL_FAILED, which is the status RetryInstall looks for. Their error counts stay as
// they are, since no install was tried.
void InstallFlow::Install(const std::vector<InstallerItem*>& items) {
  std::vector<InstallerItem*> ready;
  std::copy_if(
      items.begin(), items.end(), std::back_inserter(ready),
      [](const InstallerItem* item) { return item->Status() == InstallerStatus::DOWNLOADED; });
  // Returning here also keeps the disk question off the screen when there is nothing to install.
  if (ready.empty()) {
    return;
  }
  if (const auto shortfall = MissingRoom()) {
    AskForRoom(*shortfall);
    for (InstallerItem* item : ready) {
      item->Move(StatusChange::kInstallRefused);
    }
    return;
  }
  for (InstallerItem* item : ready) {
    ProcessInstall(*item);
  }
}

// Starts one product's script and returns while it runs, so several products can install at the
// same time. Without a runner factory the product is refused and the run is asked to end as
// failed.
void InstallFlow::ProcessInstall(InstallerItem& item) {
  if (!collaborators_.createInstallerExecutor) {
    LOG(ERROR) << "Installing is not available in this build: " << item.id << " is not installed";
    item.Move(StatusChange::kInstallRefused);
    failed_ = true;
    context_.requestExit(ISplash::WAIT, "Install flow not available");
    return;
  }
  context_.splash.SetCloseButtonState(ISplash::ButtonState::DISABLED);
  ControllerContext::Params params = InstallParams(item);
  params["PREFERRED_BROWSER"] = Settings::Text(Settings::ID::PREFERRED_BROWSER);
  context_.Track("PRODUCT_INSTALL_STARTED", std::move(params));
  // Both the script's result and the NO_RESULT posted below are accepted only for a product that
  // is INSTALLING, so this move has to come first.
  item.Move(StatusChange::kInstallStarted);
  try {
    // Destroying the runner of an earlier try waits for its thread, so the old one is gone before
    // the new one is created.
    item.executor.reset();
    item.executor = collaborators_.createInstallerExecutor(observer_, item);
    item.executor->Execute();
  } catch (const std::exception& e) {
    // Reported like a script without a result; a report the runner still makes is then ignored.
    Core::TrackException("Install of " + item.id, e.what());
    context_.loop.postEvent<ProcessFinished>(item.id, ProcessState::NO_RESULT);
  }
}

// Stops at the first folder that is short and reports that one; exactly enough counts as enough.
// With 1000 bytes required, 1200 free in the temporary folder and 900 in the install folder, the
// result is the install folder with 1000 and 900.
std::optional<DiskShortfall> InstallFlow::MissingRoom() const {
  const std::uint64_t required = context_.bundle.RequiredDiskSpace(kDiskSpaceFactor);
  LOG(INFO) << "Installation requires " << required << " bytes available on disk";
  const auto available = [this](const boost::filesystem::path& path) {
    return collaborators_.availableDiskSpace ? collaborators_.availableDiskSpace(path)
                                             : Util::GetDiscSpaceAvailableBytes(path);
  };
  boost::filesystem::path path = Util::GetTempDir();
  std::uint64_t free = available(path);
  if (free >= required) {
    path = Settings::Get<boost::filesystem::path>(Settings::ID::INSTALL_FOLDER, {});
    free = available(path);
    if (free >= required) {
      return std::nullopt;
    }
  }
  return DiskShortfall{path, required, free};
}

// The event is tracked whether or not the dialog is shown.
void InstallFlow::AskForRoom(const DiskShortfall& shortfall) {
  if (context_.prompt.NoRoom() == RetryPrompt::Ask::kDialog) {
    context_.splash.ShowNotEnoughDiskSpaceDialog(shortfall.path.string(), shortfall.required,
                                                 shortfall.available);
  } else {
    LOG(INFO) << "Not enough room on disk; the question on screen retries with its answer";
  }
  context_.Track("NOT_ENOUGH_DISK_SPACE",
                 {{"REQUIRED_BYTES", std::to_string(shortfall.required)},
                  {"AVAILABLE_BYTES", std::to_string(shortfall.available)}});
}

// Runs inside the runner's Execute, so an exception is caught here rather than passed back through
// it. A locale that could not be set is only logged and the install goes on.
void InstallFlow::OnProcessStarted(const std::string& name) {
  bool written = false;
  try {
    written = collaborators_.setLocale &&
              collaborators_.setLocale(Settings::Text(Settings::ID::LOCALE), name);
  } catch (const std::exception& e) {
    Core::TrackException("SetLocale", e.what());
  }
  if (!written) {
    LOG(INFO) << "Set locale failed";
  }
}

// Drops results that arrive after the exit or name no product of the bundle. SUCCESS and
// SUCCESS_ALT count alike.
void InstallFlow::OnProcessFinished(const ProcessFinished& result) {
  if (context_.state == State::EXIT) {
    return;
  }
  InstallerItem* item = context_.bundle.Find(result.name);
  if (!item) {
    return;
  }
  const bool succeeded =
      result.state == ProcessState::SUCCESS || result.state == ProcessState::SUCCESS_ALT;
  const std::string folder =
      succeeded ? Settings::Get<boost::filesystem::path>(Settings::ID::INSTALL_FOLDER, {}).string()
                : std::string();
  // Nothing tells where a product went that reports success without a folder: a failure, retried
  // like any other.
  const bool installed = succeeded && !folder.empty();
  // A second result for the same try finds the product no longer INSTALLING and is refused here,
  // before a counter or event can repeat.
  if (!item->Move(installed ? StatusChange::kInstalled : StatusChange::kInstallFailed)) {
    return;
  }
  if (succeeded) {
    item->installedLocation = folder;
  }
  if (installed) {
    FinishInstall(*item);
  } else if (succeeded) {
    FailInstall(*item, {});
    context_.Track("PRODUCT_INSTALL_FINISHED", InstallParams(*item));
  } else if (result.state == ProcessState::PRODUCT_RUNNING) {
    // Its dialog asks once: Try Again installs the product again once the user has closed it,
    // Cancel ends the run. Not a failure: nothing is counted.
    const RetryPrompt::Ask ask = context_.prompt.ProductRunning();
    if (ask == RetryPrompt::Ask::kDialog) {
      context_.splash.ShowProgramIsRunningDialog(GetProductDisplayName(*item));
    } else {
      context_.AskRetry(ask, *item, {});
    }
  } else {
    FailInstall(*item, {{"EXIT_STATE", ExitStateName(result.state)}});
  }
}

// Tracked before the check, so the last product's event precedes the bundle's.
void InstallFlow::FinishInstall(InstallerItem& item) {
  context_.Track("PRODUCT_INSTALL_FINISHED", InstallParams(item));
  EndIfAllInstalled();
}

// The flag is set only once the bundle is complete, because && stops at a false left side.
// RequestExit uses the same flag, so a run is reported either as finished or as cancelled, not
// both.
void InstallFlow::EndIfAllInstalled() {
  if (context_.bundle.AllInstalled() && !std::exchange(context_.exitRequested, true)) {
    context_.Track("BUNDLE_INSTALL_FINISHED",
                   {{"DOWNLOAD_ERROR_COUNT", std::to_string(context_.totalDownloadErrorCount)},
                    {"INSTALL_ERROR_COUNT", std::to_string(context_.totalInstallErrorCount)}});
    context_.loop.postEvent<StateChanged>(State::EXIT);
  }
}

// Raises the counts before building the parameters, so a product's first failure reports
// INSTALL_ERROR_COUNT 1. An empty exitState leaves EXIT_STATE out of the event.
void InstallFlow::FailInstall(InstallerItem& item, const ControllerContext::Params& exitState) {
  ++item.installErrorCount;
  ++context_.totalInstallErrorCount;
  ControllerContext::Params failed = InstallParams(item);
  failed.insert(exitState.begin(), exitState.end());
  context_.Track("PRODUCT_INSTALL_FAILED", std::move(failed));
  const RetryPrompt::Ask ask = context_.prompt.InstallFailed();
  if (ask == RetryPrompt::Ask::kSilently) {
    // Handled after this result is done with; it retries the other failed installs and downloads
    // as well, not just this product.
    context_.loop.postEvent<RetryPressed>();
  } else {
    context_.AskRetry(ask, item, [this] {
      context_.requestExit(ISplash::WAIT, "RetryInstall failed after four tries");
    });
  }
}

// A runner that reports while it is being ended only posts its result. Call this while the
// observer still exists, since the waiting threads report to it until they are joined.
void InstallFlow::StopAll() {
  for (auto& item : context_.bundle) {
    item.executor.reset();
  }
}

// The parameters every install event of a product carries.
ControllerContext::Params InstallFlow::InstallParams(const InstallerItem& item) const {
  return {{"PRODUCT_NAME", item.id},
          {"DOWNLOAD_ERROR_COUNT", std::to_string(item.downloadErrorCount)},
          {"INSTALL_ERROR_COUNT", std::to_string(item.installErrorCount)}};
}

}  // namespace Orvane
