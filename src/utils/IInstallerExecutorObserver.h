#pragma once

#include <string>

namespace Orvane {

// Learns when an install script starts and how it ended. Implemented by the installer controller.
class IInstallerExecutorObserver {
 public:
  // The install script's result: its exit code, -1 when there is none.
  enum ProcessState : int {
    NO_RESULT = -1,
    SUCCESS = 0,
    UNKNOWN_ERROR = 1,
    INSTALLER_PREPARATION_CANCELLED = 2,
    INSTALLER_RETRY_CANCELLED = 3,
    PRODUCT_RUNNING = 4,
    PRODUCT_STARTED_ON_UNINSTALL = 5,
    INSTALLER_ERROR = 6,
    UNINSTALLER_ERROR = 7,
    INCORRECT_PATH = 8,
    SUCCESS_ALT = 9,
  };

  virtual ~IInstallerExecutorObserver() = default;

  // On the thread that started the script.
  virtual void OnProcessStarted(const std::string& name) = 0;
  // On the runner's waiting thread.
  virtual void OnProcessFinished(const std::string& name, ProcessState state) = 0;
};

}  // namespace Orvane
