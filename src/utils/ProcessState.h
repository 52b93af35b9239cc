#pragma once

namespace Orvane {

// The enumerators live in a namespace of their own so that plain names such as SUCCESS stay out of
// Orvane; IInstallerExecutorObserver brings them into its scope.
namespace ProcessStates {

// An install script's result: its exit code, -1 when there is none. A script ended by a signal
// reports UNKNOWN_ERROR.
enum ProcessState : int {
  NO_RESULT = -1,  // the script failed to start or was stopped by the time limit
  SUCCESS = 0,
  UNKNOWN_ERROR = 1,  // also every exit code outside -1 to 9
  INSTALLER_PREPARATION_CANCELLED = 2,
  INSTALLER_RETRY_CANCELLED = 3,
  PRODUCT_RUNNING = 4,
  PRODUCT_STARTED_ON_UNINSTALL = 5,
  INSTALLER_ERROR = 6,
  UNINSTALLER_ERROR = 7,
  INCORRECT_PATH = 8,  // the install folder was not found or not writable, or, for a script run
                       // as root, others may change it
  SUCCESS_ALT = 9,     // treated like SUCCESS
};

}  // namespace ProcessStates

using ProcessStates::ProcessState;

}  // namespace Orvane
