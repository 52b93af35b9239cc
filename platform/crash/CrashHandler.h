#pragma once

#include <functional>
#include <string>

namespace Orvane::CrashHandler {

// Who the crash reports come from: the client identifier (the machine's hardware identifier).
struct ClientInfo {
  std::string clientId;
};

}  // namespace Orvane::CrashHandler

namespace Orvane::Core {

// Turns crash reporting on for the process: a fatal signal (SIGSEGV, SIGILL, SIGFPE, SIGABRT,
// SIGBUS; SIGTERM keeps its disposition) or std::terminate writes a crash report - the client
// identifier, the breadcrumbs (BreadcrumbRing), the reason and the stack - to "crash-<pid>.txt" in
// the crash report folder (CrashReportFolder.h), and to standard error when `echoToStderr` is true
// or no folder is set. `clientInfo` is called here, once, on the calling thread; its result is kept
// for the signal handler. A throwing `clientInfo` leaves the identifier empty. Calling it again
// replaces the client information. Call from the main thread before other threads start.
void SetupCommonCrashHandler(std::function<CrashHandler::ClientInfo()> clientInfo,
                             bool echoToStderr);

// Turns crash reporting off: the default action of those signals and the terminate handler that was
// in place before SetupCommonCrashHandler come back. Does nothing when reporting is off.
void RemoveCommonCrashHandler();

}  // namespace Orvane::Core
