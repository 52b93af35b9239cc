/*
 * Checks what a crashing process leaves behind: a report with the client's identifier, the reason
 * and the last log lines, in a folder or on standard error. Crashes happen in forked children, and
 * the parent then examines how the child died and what it wrote. The last two tests also install
 * and remove the handler in the test process itself, to check that signal and terminate handlers
 * come back as they were.
 */
#include <glog/logging.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/crash/BreadcrumbLogSink.h"
#include "platform/crash/CrashHandler.h"
#include "platform/crash/CrashReportFolder.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Core {
namespace {

// The crash reports that a dead child left in `folder`, concatenated.
std::string CrashReports(const std::filesystem::path& folder) {
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Other files in the folder are skipped, so an empty result means that no report was written.
    if (entry.path().filename().string().rfind("crash-", 0) != 0) continue;
    std::ifstream in(entry.path());
    text += std::string(std::istreambuf_iterator<char>(in), {});
  }
  return text;
}

class CrashHandlerTest : public testing::Test {
 protected:
  // The fast style forks without starting the program again. The child therefore inherits
  // environment_ and writes its report into the very folder that the parent reads afterwards.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  void TearDown() override {
    // Handler and folder are settings of the whole process and would otherwise carry over into the
    // next test.
    RemoveCommonCrashHandler();
    SetCrashReportFolder({});
  }

  // Runs in the forked child: reporting on, one breadcrumb, then the given crash.
  template <typename Crash>
  void CrashWithReporting(Crash crash) {
    SetCrashReportFolder(environment_.tmp());
    SetupCommonCrashHandler([] { return CrashHandler::ClientInfo{"hw-1234"}; }, false);
    // The sink has to be alive when the message is logged, or the breadcrumb would be missing from
    // the report.
    CrashHandler::BreadcrumbLogSink sink({0, 1, 2, 3});
    LOG(WARNING) << "last words before the crash";
    crash();
  }

  Orvane::Test::TempEnvironment environment_;
};

TEST_F(CrashHandlerTest, FatalSignalWritesReportWithClientAndBreadcrumbs) {
  // Writing the report must not swallow the signal: the child still has to die by SIGSEGV, as its
  // parent would see without a handler.
  EXPECT_EXIT(CrashWithReporting([] { std::raise(SIGSEGV); }), testing::KilledBySignal(SIGSEGV),
              "");
  const auto report = CrashReports(environment_.tmp());
  EXPECT_NE(report.find("client: hw-1234"), std::string::npos) << report;
  EXPECT_NE(report.find("last words before the crash"), std::string::npos) << report;
  EXPECT_NE(report.find("SIGSEGV"), std::string::npos) << report;
}

// The exception is thrown on a separate thread because GoogleTest would catch one thrown directly
// in the death test's statement. The report must name the exception's type as well as its text.
TEST_F(CrashHandlerTest, UncaughtExceptionReportsItsTypeAndText) {
  // An exception leaving a thread's top frame ends in std::terminate.
  EXPECT_EXIT(CrashWithReporting(
                  [] { std::thread([] { throw std::runtime_error("config vanished"); }).join(); }),
              testing::KilledBySignal(SIGABRT), "");
  const auto report = CrashReports(environment_.tmp());
  EXPECT_NE(report.find("terminate called after throwing std::runtime_error: config vanished"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("last words before the crash"), std::string::npos) << report;
}

TEST_F(CrashHandlerTest, WithoutAFolderTheReportGoesToStandardError) {
  // No report folder is set here, and EXPECT_EXIT matches its last argument against the child's
  // standard error.
  EXPECT_EXIT(
      {
        SetupCommonCrashHandler([] { return CrashHandler::ClientInfo{"hw-stderr"}; }, false);
        std::raise(SIGSEGV);
      },
      testing::KilledBySignal(SIGSEGV), "client: hw-stderr");
}

TEST_F(CrashHandlerTest, ThrowingClientInfoLeavesTheIdentifierEmpty) {
  // A callback that throws must not cost the report: the client line is still written, with
  // nothing between the label and the line break.
  EXPECT_EXIT(
      {
        SetupCommonCrashHandler(
            []() -> CrashHandler::ClientInfo { throw std::runtime_error("no hardware id"); }, true);
        std::raise(SIGSEGV);
      },
      testing::KilledBySignal(SIGSEGV), "client: \n");
}

TEST_F(CrashHandlerTest, RemoveRestoresDefaultSignalsAndTerminateHandler) {
  // This test crashes nothing and so runs in the test process. The first comparison proves that a
  // handler was installed, without which the later ones would show nothing.
  const auto previousTerminate = std::get_terminate();
  SetupCommonCrashHandler([] { return CrashHandler::ClientInfo{"x"}; }, false);
  EXPECT_NE(std::get_terminate(), previousTerminate);
  RemoveCommonCrashHandler();
  EXPECT_EQ(std::get_terminate(), previousTerminate);
  for (const int signal : {SIGSEGV, SIGILL, SIGFPE, SIGABRT, SIGBUS, SIGTERM}) {
    struct sigaction action {};
    // With a null new action, sigaction reads the current setting and leaves it as it is.
    ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
  }
}

// A request to stop is no crash: SIGTERM keeps what the program set for it, before and after.
TEST_F(CrashHandlerTest, TerminationRequestIsNoCrash) {
  EXPECT_EXIT(CrashWithReporting([] { std::raise(SIGTERM); }), testing::KilledBySignal(SIGTERM),
              "");
  // The child died by SIGTERM, yet no report file may exist.
  EXPECT_EQ(CrashReports(environment_.tmp()), "");

  struct sigaction ignore {};
  // SIG_IGN differs from the default, so a removal that merely reset SIGTERM to SIG_DFL would be
  // noticed.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, nullptr);
  SetupCommonCrashHandler([] { return CrashHandler::ClientInfo{"x"}; }, false);
  RemoveCommonCrashHandler();
  struct sigaction kept {};
  sigaction(SIGTERM, nullptr, &kept);
  EXPECT_EQ(kept.sa_handler, SIG_IGN);
  // Puts the default back, since later tests in this process would otherwise run with SIGTERM
  // ignored.
  kept.sa_handler = SIG_DFL;
  sigaction(SIGTERM, &kept, nullptr);
}

}  // namespace
}  // namespace Orvane::Core
