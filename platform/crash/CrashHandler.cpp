/*
 * Produces crash reports for fatal signals and std::terminate. Setup copies the client identifier
 * into fixed storage, then gives WriteCrashReport to glog as its failure writer and installs
 * OnTerminate. Both paths send their text through WriteCrashReport, which appends it to the report
 * file, to standard error or to both. g_setupMutex guards setup and removal, while
 * WriteCrashReport takes no lock and reads fixed buffers and atomics.
 */
#include "platform/crash/CrashHandler.h"

#include <fcntl.h>
#include <glog/logging.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <boost/core/demangle.hpp>
#include <csignal>
#include <cstring>
#include <exception>
#include <mutex>
#include <typeinfo>

#include "platform/crash/BreadcrumbRing.h"
#include "platform/crash/CrashReportFolder.h"
#include "platform/crash/SignalSafeWrite.h"

namespace Orvane::Core {
namespace {

// SIGTERM is a request to stop, not a fault: it is left to whoever handles it (glog would report
// it as a crash).
constexpr std::array kFatalSignals = {SIGSEGV, SIGILL, SIGFPE, SIGABRT, SIGBUS};

std::mutex g_setupMutex;
bool g_installed = false;
std::terminate_handler g_previousTerminate = nullptr;

// Read by the signal-time writer, so kept in fixed storage.
char g_clientId[256];
std::atomic<bool> g_echoToStderr{false};
// Set by the first piece of a report and cleared by setup, so a report that arrives in several
// pieces carries one header.
std::atomic<bool> g_headerWritten{false};

void WriteText(int fd, const char* text) noexcept {
  CrashHandler::WriteAll(fd, text, std::strlen(text));
}

void WriteHeader(int fd) noexcept {
  WriteText(fd, "Crash report\nclient: ");
  WriteText(fd, g_clientId);
  WriteText(fd, "\nbreadcrumbs (oldest first):\n");
  CrashHandler::BreadcrumbRing::writeTo(fd);
  WriteText(fd, "end of breadcrumbs\n");
}

// glog's failure writer and the terminate handler's output. Async-signal-safe: only open, write
// and close on fixed buffers. The header goes out once, before the first piece of a report.
void WriteCrashReport(const char* data, std::size_t size) {
  const char* file = CrashReportFileForSignal();
  const int fd = file[0] == '\0'
                     ? -1
                     : ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // A failed open, like an unset folder, sends the report to standard error even when echoing is
  // off.
  const bool toStderr = fd < 0 || g_echoToStderr.load();
  if (!g_headerWritten.exchange(true)) {
    // Without a report file fd is -1 and WriteAll drops the text.
    WriteHeader(fd);
    if (toStderr) WriteHeader(STDERR_FILENO);
  }
  CrashHandler::WriteAll(fd, data, size);
  if (toStderr) CrashHandler::WriteAll(STDERR_FILENO, data, size);
  if (fd >= 0) ::close(fd);
}

// Rethrows the current exception to learn its type and text; the handlers below catch it again.
std::string TerminateReason() {
  const auto current = std::current_exception();
  if (!current) return "terminate called without an active exception\n";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return "terminate called after throwing " + boost::core::demangle(typeid(e).name()) + ": " +
           e.what() + "\n";
  } catch (...) {
    return "terminate called after throwing an exception of unknown type\n";
  }
}

[[noreturn]] void OnTerminate() {
  try {
    const auto reason = TerminateReason();
    WriteCrashReport(reason.data(), reason.size());
  } catch (...) {
    // Building the reason allocates and may itself throw, so the fallback is a plain array. The
    // size leaves out the closing NUL.
    const char text[] = "terminate called\n";
    WriteCrashReport(text, sizeof text - 1);
  }
  // Raises SIGABRT, which glog's handler catches, so the stack follows the reason under the same
  // header.
  std::abort();
}

void StoreClientId(const std::string& id) {
  // Leaves room for the NUL: an identifier of 300 bytes is cut to 255.
  const std::size_t size = std::min(id.size(), sizeof g_clientId - 1);
  std::memcpy(g_clientId, id.data(), size);
  g_clientId[size] = '\0';
}

}  // namespace

void SetupCommonCrashHandler(std::function<CrashHandler::ClientInfo()> clientInfo,
                             bool echoToStderr) {
  std::string id;
  try {
    // Called before the lock is taken, so the callback never runs while g_setupMutex is held.
    if (clientInfo) id = clientInfo().clientId;
  } catch (const std::exception& e) {
    LOG(WARNING) << "Crash handler client information unavailable: " << e.what();
  }
  std::lock_guard lock(g_setupMutex);
  StoreClientId(id);
  g_echoToStderr = echoToStderr;
  g_headerWritten = false;
  // A repeat call only refreshes the values above. Installing again would save OnTerminate as the
  // previous handler, and removal would then put that back.
  if (g_installed) return;
  struct sigaction termination {};
  // glog's installer also takes over SIGTERM, so its disposition is read first and put back
  // afterwards.
  sigaction(SIGTERM, nullptr, &termination);
  google::InstallFailureSignalHandler();
  sigaction(SIGTERM, &termination, nullptr);
  google::InstallFailureWriter(&WriteCrashReport);
  g_previousTerminate = std::set_terminate(&OnTerminate);
  g_installed = true;
}

void RemoveCommonCrashHandler() {
  std::lock_guard lock(g_setupMutex);
  if (!g_installed) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signal : kFatalSignals) sigaction(signal, &action, nullptr);
  std::set_terminate(g_previousTerminate);
  StoreClientId({});
  g_installed = false;
}

}  // namespace Orvane::Core
