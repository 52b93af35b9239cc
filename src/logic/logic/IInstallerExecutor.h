#pragma once

#include "src/utils/IInstallerExecutorObserver.h"

namespace Orvane {

// Runs one product's install script and reports to its IInstallerExecutorObserver. Destroying a
// runner waits for its waiting thread.
class IInstallerExecutor {
 public:
  virtual ~IInstallerExecutor() = default;
  // Starts the script; OnProcessStarted is called before it returns, OnProcessFinished later on
  // the runner's waiting thread.
  virtual void Execute() = 0;
  virtual IInstallerExecutorObserver::ProcessState GetState() const = 0;
};

}  // namespace Orvane
