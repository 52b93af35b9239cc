#pragma once

#include <boost/filesystem/path.hpp>
#include <memory>
#include <string>

#include "src/install/IInstallerExecutorObserver.h"

namespace Orvane {

// Runs one product's install script and reports to its IInstallerExecutorObserver. Destroying a
// runner ends a script that still runs (with the processes it started) and waits for the waiting
// thread, so OnProcessFinished has returned once the runner is gone; it must not be destroyed on
// that thread.
class IInstallerExecutor {
 public:
  virtual ~IInstallerExecutor() = default;
  // Starts the script; OnProcessStarted is called before it returns, OnProcessFinished later on
  // the runner's waiting thread (with NO_RESULT when the start failed). A second call first waits
  // for the earlier run's result, so it must not be made on the waiting thread (from
  // OnProcessFinished). Throws std::system_error when the output pipe or the waiting thread cannot
  // be made; no OnProcessFinished follows then, and no script is left running.
  virtual void Execute() = 0;
  // The result so far; NO_RESULT until the script has ended. Safe to call from any thread.
  virtual ProcessState GetState() const = 0;
};

// The install script runner of one product: `name` is the product's identifier, `diskImage` its
// downloaded image. When `imageSha256` (hex) is given, the install script installs only a copy of
// the image that has this digest, checked where nobody else can change it. Writes the runner's
// install environment plist. Throws when the arguments or the plist cannot be prepared
// (std::invalid_argument for a name that is not an identifier, std::runtime_error for a plist that
// cannot be written); no runner exists then.
std::unique_ptr<IInstallerExecutor> CreateInstallerExecutor(
    IInstallerExecutorObserver& observer, const std::string& name,
    const boost::filesystem::path& diskImage, const std::string& imageSha256 = {});

// Removes the install environment files that installers which have ended left behind; never those
// of a running installer nor of this process. Never throws. Any thread; it reads the user's plist
// folder, so the program calls it once it runs, never at load.
void RemoveEndedInstallEnvironments() noexcept;

}  // namespace Orvane
