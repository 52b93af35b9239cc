#pragma once

#include <string>

#include "src/utils/ProcessState.h"

namespace Orvane {

// Learns when an install script starts and how it ended. Implemented by the installer controller.
class IInstallerExecutorObserver {
 public:
  using ProcessState = Orvane::ProcessState;
  using enum Orvane::ProcessState;

  virtual ~IInstallerExecutorObserver() = default;

  // On the thread that called IInstallerExecutor::Execute, also when the start failed. An
  // exception is logged and does not stop the install from being watched.
  virtual void OnProcessStarted(const std::string& name) = 0;
  // On the runner's waiting thread, exactly once per Execute. It must not destroy the runner that
  // calls it.
  virtual void OnProcessFinished(const std::string& name, ProcessState state) = 0;
};

}  // namespace Orvane
