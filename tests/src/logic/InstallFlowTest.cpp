/*
 * Plays the install phase from the pressed Start button to the closed window, using fakes for the
 * scripts, the window, the free disk space and the setting of the locale. Tests start a run,
 * report downloads, press buttons and hand out script results, then compare the journal of calls,
 * the reported events, the log and the recorded states. Results and presses are handled
 * asynchronously, so Settle or a wait for a journal line has to come before checks on what they
 * caused, above all before checks that something did not happen.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/logic/logic/Events.h"
#include "src/utils/Settings.h"
#include "src/utils/TempDir.h"
#include "tests/src/logic/ControllerFakes.h"

namespace Orvane {
namespace {

using namespace Orvane::Test;
using ProcessState = IInstallerExecutorObserver::ProcessState;
using Params = std::map<std::string, std::string>;

constexpr const char* kRetryShown = "ShowRetryDialog Orvane Framewright -1";

class InstallFlowTest : public ControllerTest {
 protected:
  // Starts the run, downloads every product with its size and presses Install.
  void InstallProducts(const std::map<std::string, std::uint64_t>& sizes) {
    std::vector<Product> products;
    // A map iterates by key, so products are listed and downloaded in name order, a before b,
    // whatever order the caller wrote.
    for (const auto& [id, size] : sizes) products.emplace_back(id);
    Begin(products);
    for (const auto& [id, size] : sizes) Downloaded(id, size);
    User().OnStartButtonPressed();
    Sync();
  }
  // Waits until the results reported so far, and what they posted in turn, have been handled.
  void Settle() {
    Sync();
    Sync();
  }
  std::string InstallFolder() const { return (folder_ / "install").string(); }
  // Installs a; b fails, is retried without asking and fails again, so the retry dialog shows.
  void InstallAAndFailBTwice() {
    script_.Manual();
    InstallProducts({{"a", 10}, {"b", 10}});
    Finish("a", ProcessState::SUCCESS);
    // This failure uses up the silent retry, so b runs a second time and its next failure opens
    // the dialog.
    Finish("b", ProcessState::INSTALLER_ERROR);
    Settle();
    Finish("b", ProcessState::INSTALLER_ERROR);
    Settle();
    // A failed ASSERT returns from this helper alone, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(journal_.Has(kRetryShown));
  }
};

struct ResultCase {
  std::string name;
  // Result of the first attempt; a case that fails gets a second attempt, which succeeds.
  ProcessState state;
  std::string exitState;  // empty: the product is installed
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// place of raw bytes.
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class ResultTest : public InstallFlowTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultTest, ScriptResultInstallsTheProductOrRetriesItSilentlyOnce) {
  // Scripts a single result. A failing case runs again by itself, and that second run ends well,
  // so the window closes without a dialog.
  script_.Results("a", {GetParam().state});
  InstallProducts({{"a", 10}});
  ASSERT_TRUE(journal_.WaitFor("Close"));
  EXPECT_FALSE(WaitForEnd());

  const bool installed = GetParam().exitState.empty();
  // Two runs for a failing state: the failed one and its silent retry.
  EXPECT_EQ(journal_.Count("Execute a"), installed ? 1 : 2);
  EXPECT_FALSE(journal_.HasPrefix("ShowRetryDialog"));
  // Just SUCCESS expects the word success. SUCCESS_ALT installs the product as well, yet its log
  // line says error.
  EXPECT_TRUE(log_.contains(std::string("a process finished with ") +
                            (GetParam().state == ProcessState::SUCCESS ? "success" : "error")));
  if (!installed) {
    // The counts already include the failure being reported, hence 1 on the first one.
    EXPECT_EQ(events_.Named("PRODUCT_INSTALL_FAILED"),
              (std::vector<Params>{{{"PRODUCT_NAME", "a"},
                                    {"DOWNLOAD_ERROR_COUNT", "0"},
                                    {"INSTALL_ERROR_COUNT", "1"},
                                    {"EXIT_STATE", GetParam().exitState}}}));
  }
  // One finish event in either case: a script that fails reports PRODUCT_INSTALL_FAILED, and the
  // finish comes with the run that succeeds.
  EXPECT_EQ(events_.Named("PRODUCT_INSTALL_FINISHED").size(), 1u);
  EXPECT_EQ(events_.Named("BUNDLE_INSTALL_FINISHED"),
            (std::vector<Params>{
                {{"DOWNLOAD_ERROR_COUNT", "0"}, {"INSTALL_ERROR_COUNT", installed ? "0" : "1"}}}));
  EXPECT_TRUE(events_.Named("BUNDLE_INSTALL_CANCELLED").empty());
  EXPECT_EQ(States().back(), "3");
}

// NO_RESULT and the bare number 10 are both expected as UNKNOWN, whereas UNKNOWN_ERROR keeps its
// own name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultTest,
    ::testing::Values(
        ResultCase{"Success", ProcessState::SUCCESS, ""},
        ResultCase{"SuccessAlt", ProcessState::SUCCESS_ALT, ""},
        ResultCase{"UnknownError", ProcessState::UNKNOWN_ERROR, "UNKNOWN_ERROR"},
        ResultCase{"PreparationCancelled", ProcessState::INSTALLER_PREPARATION_CANCELLED,
                   "INSTALLER_PREPARATION_CANCELLED"},
        ResultCase{"RetryCancelled", ProcessState::INSTALLER_RETRY_CANCELLED,
                   "INSTALLER_RETRY_CANCELLED"},
        ResultCase{"StartedOnUninstall", ProcessState::PRODUCT_STARTED_ON_UNINSTALL,
                   "PRODUCT_STARTED_ON_UNINSTALL"},
        ResultCase{"InstallerError", ProcessState::INSTALLER_ERROR, "INSTALLER_ERROR"},
        ResultCase{"UninstallerError", ProcessState::UNINSTALLER_ERROR, "UNINSTALLER_ERROR"},
        ResultCase{"IncorrectPath", ProcessState::INCORRECT_PATH, "INCORRECT_PATH"},
        ResultCase{"NoResult", ProcessState::NO_RESULT, "UNKNOWN"},
        ResultCase{"OutOfRange", static_cast<ProcessState>(10), "UNKNOWN"}),
    [](const auto& info) { return info.param.name; });

TEST_F(InstallFlowTest, InstallStartReportsTheProductAndLocksTheWindow) {
  Settings::Set(Settings::PREFERRED_BROWSER, std::string("firefox"));
  // With no result handed out the script stays unfinished, so the journal and events show just the
  // start of an install.
  script_.Manual();
  InstallProducts({{"a", 10}});
  EXPECT_LT(journal_.Position("SetCloseButtonState 1"), journal_.Position("Execute a"));
  EXPECT_EQ(events_.Named("PRODUCT_INSTALL_STARTED"),
            (std::vector<Params>{{{"PRODUCT_NAME", "a"},
                                  {"DOWNLOAD_ERROR_COUNT", "0"},
                                  {"INSTALL_ERROR_COUNT", "0"},
                                  {"PREFERRED_BROWSER", "firefox"}}}));
  // The chosen locale goes to the product's preferences once its script runs.
  EXPECT_LT(journal_.Position("Execute a"), journal_.Position("SetLocale de-DE a"));
}

TEST_F(InstallFlowTest, InstallPressedAsSoonAsTheStartControlsShowInstallsOnceDownloaded) {
  auto collaborators = Fakes(Serve(ServedConfig({Product("a")}).dump()));
  // The window shows the start controls before the start page's state is posted, so a quick press
  // is handled ahead of that state.
  WhenSplashMade(collaborators, [](ISplashEventObserver&, ISplash& splash) {
    // The cast holds as long as Fakes supplies a FakeSplash as the window.
    static_cast<FakeSplash&>(splash).OnInstallerInfo(
        [](ISplashEventObserver& user) { user.OnStartButtonPressed(); });
  });
  Begin(std::move(collaborators));
  ASSERT_TRUE(journal_.WaitFor("SetPage START"));
  // Lets the early press and the start page's state be handled first, so that the later download
  // is what sets off the install.
  Sync();
  Downloaded("a", 10);
  ASSERT_TRUE(journal_.WaitFor("Close"));
  EXPECT_FALSE(WaitForEnd());
  EXPECT_EQ(journal_.Count("Execute a"), 1);
  // The press puts 2 ahead of the start page's 1; a press after the page is shown gives 1, 2, 3,
  // as in the next test.
  EXPECT_EQ(States(), (std::vector<std::string>{"2", "1", "3"}));
}

TEST_F(InstallFlowTest, TwoProductsSucceedingAtOnceEndTheRunOnce) {
  script_.Hold();
  InstallProducts({{"a", 10}, {"b", 20}});
  // Both scripts must be under way before the release, otherwise their results could not compete
  // to end the run.
  ASSERT_EQ(journal_.Count("Execute a") + journal_.Count("Execute b"), 2);
  script_.Release();
  ASSERT_TRUE(journal_.WaitFor("Close"));
  EXPECT_FALSE(WaitForEnd());
  EXPECT_EQ(events_.Named("PRODUCT_INSTALL_FINISHED").size(), 2u);
  EXPECT_EQ(events_.Named("BUNDLE_INSTALL_FINISHED").size(), 1u);
  EXPECT_TRUE(events_.Named("BUNDLE_INSTALL_CANCELLED").empty());
  EXPECT_EQ(States(), (std::vector<std::string>{"1", "2", "3"}));
}

// Five runs in total: the first, the silent retry and one for each of three dialogs. The failure
// of the fifth run would need a fourth dialog, and the run is cancelled instead.
TEST_F(InstallFlowTest, AfterTheSilentRetryEveryFailureAsksAndTheFourthRequestEndsTheRun) {
  script_.Manual();
  InstallProducts({{"a", 10}});
  Finish("a", ProcessState::INSTALLER_ERROR);
  Settle();
  EXPECT_EQ(journal_.Count("Execute a"), 2);
  EXPECT_FALSE(journal_.HasPrefix("ShowRetryDialog"));
  for (int dialog = 1; dialog <= 3; ++dialog) {
    Finish("a", ProcessState::INSTALLER_ERROR);
    Settle();
    ASSERT_EQ(journal_.Count(kRetryShown), dialog);
    User().OnRetryPressed();
    Settle();
    // The 2 stands for the first run and the silent retry, so dialog 1 leads to run 3 and dialog 3
    // to run 5.
    ASSERT_EQ(journal_.Count("Execute a"), dialog + 2);
  }
  Finish("a", ProcessState::INSTALLER_ERROR);
  ASSERT_TRUE(journal_.WaitFor("Close"));
  EXPECT_FALSE(WaitForEnd());
  EXPECT_EQ(journal_.Count(kRetryShown), 3);
  EXPECT_EQ(events_.Named("BUNDLE_INSTALL_CANCELLED"),
            (std::vector<Params>{{{"DOWNLOAD_ERROR_COUNT", "0"},
                                  {"INSTALL_ERROR_COUNT", "5"},
                                  {"SCREEN", "WAIT"},
                                  {"ERROR_REASON", "RetryInstall failed after four tries"}}}));
}

TEST_F(InstallFlowTest, FailuresWhileTheRetryDialogIsOpenAreRetriedWithItsAnswer) {
  script_.Manual();
  InstallProducts({{"a", 10}, {"b", 10}});
  Finish("a", ProcessState::INSTALLER_ERROR);  // retried without asking
  Settle();
  // The silent retry was spent on a and is not granted per product, so b's first failure asks at
  // once. The second failure of a then finds that question open and waits for its answer.
  Finish("b", ProcessState::INSTALLER_ERROR);
  Finish("a", ProcessState::INSTALLER_ERROR);
  Settle();
  EXPECT_EQ(journal_.Count(kRetryShown), 1);
  EXPECT_TRUE(log_.contains("A question is on screen; "));
  // Three rounds of two failures each: one dialog per round, never the end of the run.
  for (int round = 1; round <= 2; ++round) {
    User().OnRetryPressed();
    Settle();
    Finish("a", ProcessState::INSTALLER_ERROR);
    Finish("b", ProcessState::INSTALLER_ERROR);
    Settle();
    // A round brings two failures but one dialog, so the total is 2 and then 3. If each failure
    // counted as a request, the six failures since the silent retry would exceed the three dialogs
    // allowed.
    EXPECT_EQ(journal_.Count(kRetryShown), round + 1);
  }
  EXPECT_TRUE(events_.Named("BUNDLE_INSTALL_CANCELLED").empty());
  User().OnRetryPressed();
  Settle();
  Finish("a", ProcessState::SUCCESS);
  Finish("b", ProcessState::SUCCESS);
  ASSERT_TRUE(journal_.WaitFor("Close"));
  EXPECT_FALSE(WaitForEnd());
  EXPECT_EQ(events_.Named("BUNDLE_INSTALL_FINISHED").size(), 1u);
}

TEST_F(InstallFlowTest, RunningProductAsksTheUserToCloseItAndTryAgain) {
  script_.Manual();
  InstallProducts({{"a", 10}});
  // A running product is not counted as a failed install and gets no silent retry: the second run
  // starts with the pressed Try Again.
  Finish("a", ProcessState::PRODUCT_RUNNING);
  Settle();
  // Asked once: the running-product dialog offers Try Again and Cancel itself.
  EXPECT_TRUE(journal_.Has("ShowProgramIsRunningDialog Orvane Framewright"));
  EXPECT_FALSE(journal_.HasPrefix("ShowRetryDialog"));
  EXPECT_TRUE(events_.Named("PRODUCT_INSTALL_FAILED").empty());
  User().OnRetryPressed();
  Settle();
  EXPECT_EQ(journal_.Count("Execute a"), 2);
  Finish("a", ProcessState::SUCCESS);
  ASSERT_TRUE(journal_.WaitFor("Close"));
  EXPECT_FALSE(WaitForEnd());
  EXPECT_EQ(events_.Named("BUNDLE_INSTALL_FINISHED").size(), 1u);
}

// Skip leaves the first failed product out: the products before it install, the ones after it
// wait, and a later retry passes the skipped one by.
TEST_F(InstallFlowTest, SkipInstallsTheProductsBeforeTheFirstFailedOneAndLeavesItOut) {
  script_.Manual();
  Begin({Product("a"), Product("b"), Product("c")});
  Downloaded("a", 10);
  // b's download fails between two that succeed, so pressing Start leads to the retry dialog with
  // no script started.
  Failed("b");
  Downloaded("c", 10);
  User().OnStartButtonPressed();
  Settle();
  ASSERT_TRUE(journal_.Has(kRetryShown));
  ASSERT_FALSE(journal_.HasPrefix("Execute"));
  User().OnSkipPressed();
  Settle();
  EXPECT_EQ(journal_.WithPrefix("Execute"), std::vector<std::string>{"Execute a"});
  User().OnRetryPressed();
  Settle();
  EXPECT_FALSE(journal_.HasPrefix("retry "));
  EXPECT_EQ(journal_.WithPrefix("Execute"), std::vector<std::string>{"Execute a"});
}

TEST_F(InstallFlowTest, SkipOfAFailedInstallIsNeverRetried) {
  ASSERT_NO_FATAL_FAILURE(InstallAAndFailBTwice());
  User().OnSkipPressed();
  Settle();
  User().OnRetryPressed();
  Settle();
  EXPECT_EQ(journal_.Count("Execute a"), 1);
  // Two runs of b come from the helper, the first and the silent retry, and the press after the
  // skip must add none.
  EXPECT_EQ(journal_.Count("Execute b"), 2);
  EXPECT_TRUE(events_.Named("BUNDLE_INSTALL_CANCELLED").empty());
}

// Skip of the one failed product when the others are installed leaves nothing to do: the run ends
// as a finished bundle, not as a cancellation.
TEST_F(InstallFlowTest, SkipOfTheLastFailedInstallEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(InstallAAndFailBTwice());
  User().OnSkipPressed();
  ASSERT_TRUE(journal_.WaitFor("Close"));
  EXPECT_FALSE(WaitForEnd());
  // The skipped product still counts: 2 is b's first failure plus that of its silent retry.
  EXPECT_EQ(events_.Named("BUNDLE_INSTALL_FINISHED"),
            (std::vector<Params>{{{"DOWNLOAD_ERROR_COUNT", "0"}, {"INSTALL_ERROR_COUNT", "2"}}}));
  EXPECT_TRUE(events_.Named("BUNDLE_INSTALL_CANCELLED").empty());
  EXPECT_EQ(States().back(), "3");
}

TEST_F(InstallFlowTest, SuccessWithoutAnInstallFolderFailsAndLeavesAWayOut) {
  // Taken away before the install so that a script reporting success still cannot count as an
  // installed product.
  Settings::Unset(Settings::INSTALL_FOLDER);
  script_.Manual();
  InstallProducts({{"a", 10}});
  Finish("a", ProcessState::SUCCESS);
  Settle();
  // No EXIT_STATE here, unlike a failed script, and the failure and finish events carry the same
  // values.
  const std::vector<Params> failed{
      {{"PRODUCT_NAME", "a"}, {"DOWNLOAD_ERROR_COUNT", "0"}, {"INSTALL_ERROR_COUNT", "1"}}};
  EXPECT_EQ(events_.Named("PRODUCT_INSTALL_FAILED"), failed);
  EXPECT_EQ(events_.Named("PRODUCT_INSTALL_FINISHED"), failed);
  EXPECT_EQ(journal_.Count("Execute a"), 2);
  // The second success fails the same way, and with the silent retry spent the dialog opens, where
  // Cancel is the way out.
  Finish("a", ProcessState::SUCCESS);
  Settle();
  EXPECT_TRUE(journal_.Has(kRetryShown));
  EXPECT_TRUE(events_.Named("BUNDLE_INSTALL_FINISHED").empty());
  User().OnCancelPressed();
  ASSERT_TRUE(journal_.WaitFor("Close"));
  EXPECT_FALSE(WaitForEnd());
  EXPECT_EQ(events_.Named("BUNDLE_INSTALL_CANCELLED")[0].at("ERROR_REASON"),
            "Retry dialog cancelled!");
}

TEST_F(InstallFlowTest, ResultArrivingAfterTheEndIsNotReported) {
  script_.Manual();
  InstallProducts({{"a", 10}});
  User().OnExitButtonPressed(ISplash::WAIT, "USER");
  // Waiting for the window to close first makes the result below certain to come too late.
  ASSERT_TRUE(journal_.WaitFor("Close"));
  Finish("a", ProcessState::INSTALLER_ERROR);
  EXPECT_FALSE(WaitForEnd());
  EXPECT_TRUE(events_.Named("PRODUCT_INSTALL_FAILED").empty());
  EXPECT_EQ(journal_.Count("Execute a"), 1);
}

TEST_F(InstallFlowTest, RunEndingWhileAScriptRunsWaitsForItBeforeClosingTheWindow) {
  script_.Hold();
  InstallProducts({{"a", 10}});
  User().OnCancelPressed();
  // Without this wait the two absence checks below would also pass if the cancel had simply not
  // been handled yet.
  ASSERT_TRUE(log_.waitForLine("Main loop exited").has_value());
  EXPECT_FALSE(journal_.Has("~Executor a"));
  EXPECT_FALSE(journal_.Has("Close"));
  script_.Release();
  ASSERT_TRUE(journal_.WaitFor("Close"));
  EXPECT_FALSE(WaitForEnd());
  EXPECT_LT(journal_.Position("~Executor a"), journal_.Position("Close"));
}

struct LocaleCase {
  std::string name;
  // May be empty, which plays a run that has no locale writer.
  std::function<bool(const std::string&, const std::string&)> setLocale;
  bool logged;
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class LocaleTest : public InstallFlowTest, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(LocaleTest, UnwrittenLocaleIsLoggedAndTheInstallGoesOn) {
  auto collaborators = Fakes(Serve(ServedConfig("a").dump()));
  collaborators.setLocale = GetParam().setLocale;
  Begin(std::move(collaborators));
  ASSERT_TRUE(journal_.WaitFor("SetPage START"));
  Downloaded("a", 10);
  User().OnStartButtonPressed();
  ASSERT_TRUE(journal_.WaitFor("Close"));
  EXPECT_FALSE(WaitForEnd());
  EXPECT_EQ(log_.contains("Set locale failed"), GetParam().logged);
  EXPECT_EQ(events_.Named("BUNDLE_INSTALL_FINISHED").size(), 1u);
}

// A false return, an exception and an empty function are expected to act alike: the failure is
// logged and the install still finishes.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleTest,
    ::testing::Values(
        LocaleCase{"Written", [](const std::string&, const std::string&) { return true; }, false},
        LocaleCase{"NotWritten", [](const std::string&, const std::string&) { return false; },
                   true},
        LocaleCase{"WriterThrows",
                   [](const std::string&, const std::string&) -> bool {
                     throw std::runtime_error("preferences folder is a file");
                   },
                   true},
        LocaleCase{"NoWriter", nullptr, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(InstallFlowTest, RunnerThatCannotBeMadeCountsAsAFailedInstall) {
  auto collaborators = Fakes(Serve(ServedConfig("a").dump()));
  collaborators.createInstallerExecutor =
      [](IInstallerExecutorObserver&, const InstallerItem&) -> std::unique_ptr<IInstallerExecutor> {
    // Thrown on each attempt: the first costs the silent retry and the second opens the dialog,
    // which gives the two failure events checked below. With no process there is no state to name,
    // hence UNKNOWN.
    throw std::runtime_error("no launcher");
  };
  Begin(std::move(collaborators));
  ASSERT_TRUE(journal_.WaitFor("SetPage START"));
  Downloaded("a", 10);
  User().OnStartButtonPressed();
  ASSERT_TRUE(journal_.WaitFor("ShowRetryDialog Orvane Framewright -1"));
  const auto failed = events_.Named("PRODUCT_INSTALL_FAILED");
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].at("EXIT_STATE"), "UNKNOWN");
}

struct DiskCase {
  std::string name;
  std::uint64_t tempFree;
  std::uint64_t installFree;
  bool installFolderNamed;  // else the temporary folder; nothing when there is room
  bool room;
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

class DiskTest : public InstallFlowTest, public ::testing::WithParamInterface<DiskCase> {};

TEST_P(DiskTest, InstallNeedsFiveTimesTheImagesOnBothVolumes) {
  script_.Manual();
  // Set before Install is pressed, because the press triggers the check.
  freeSpace_[Util::GetTempDir().string()] = GetParam().tempFree;
  freeSpace_[InstallFolder()] = GetParam().installFree;
  // Five times (100 + 200) is 1500, the amount both folders must offer.
  InstallProducts({{"a", 100}, {"b", 200}});
  if (GetParam().room) {
    EXPECT_FALSE(journal_.HasPrefix("ShowNotEnoughDiskSpaceDialog"));
    EXPECT_EQ(journal_.Count("Execute a") + journal_.Count("Execute b"), 2);
    return;
  }
  const std::string path =
      GetParam().installFolderNamed ? InstallFolder() : Util::GetTempDir().string();
  const std::uint64_t available =
      GetParam().installFolderNamed ? GetParam().installFree : GetParam().tempFree;
  // One report for the whole pass, however many products it holds.
  EXPECT_EQ(journal_.WithPrefix("ShowNotEnoughDiskSpaceDialog"),
            std::vector<std::string>{"ShowNotEnoughDiskSpaceDialog " + path + " 1500 " +
                                     std::to_string(available)});
  EXPECT_EQ(events_.Named("NOT_ENOUGH_DISK_SPACE"),
            (std::vector<Params>{
                {{"REQUIRED_BYTES", "1500"}, {"AVAILABLE_BYTES", std::to_string(available)}}}));
  EXPECT_FALSE(journal_.HasPrefix("Execute"));

  // The dialog's Try Again checks again.
  freeSpace_.clear();
  // Folders without an entry pass the check, so after the clear the same press starts both
  // scripts.
  User().OnRetryPressed();
  Settle();
  EXPECT_EQ(journal_.Count("Execute a") + journal_.Count("Execute b"), 2);
}

// 1500 is just enough and 1499 one byte short. The largest 64-bit value plays the unknown case and
// must count as room.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskTest,
    ::testing::Values(DiskCase{"Room", 1500, 1500, false, true},
                      DiskCase{"TemporaryFolderShort", 1499, 1 << 20, false, false},
                      DiskCase{"InstallFolderShort", 1 << 20, 10, true, false},
                      DiskCase{"UnknownCountsAsRoom", std::numeric_limits<std::uint64_t>::max(),
                               std::numeric_limits<std::uint64_t>::max(), false, true}),
    [](const auto& info) { return info.param.name; });

// The other way round: while a question is up, a disk check that fails is reported but asks
// nothing; that question's Try Again checks again, and only then does the disk-space dialog show.
TEST_F(InstallFlowTest, AnOpenQuestionHoldsTheDiskSpaceDialogBack) {
  script_.Manual();
  InstallProducts({{"a", 10}, {"b", 10}});
  Finish("b", ProcessState::PRODUCT_RUNNING);
  Settle();
  ASSERT_TRUE(journal_.HasPrefix("ShowProgramIsRunningDialog"));
  // Both products are still to be installed, so 5 * (10 + 10) = 100 is needed and 99 is one byte
  // short.
  freeSpace_[Util::GetTempDir().string()] = 99;
  Finish("a", ProcessState::INSTALLER_ERROR);  // retried without asking, after a new check
  Settle();
  EXPECT_EQ(events_.Named("NOT_ENOUGH_DISK_SPACE").size(), 1U);
  EXPECT_FALSE(journal_.HasPrefix("ShowNotEnoughDiskSpaceDialog"));

  User().OnRetryPressed();
  Settle();
  EXPECT_EQ(journal_.WithPrefix("ShowNotEnoughDiskSpaceDialog"),
            std::vector<std::string>{"ShowNotEnoughDiskSpaceDialog " + Util::GetTempDir().string() +
                                     " 100 99"});
  freeSpace_.clear();
  User().OnRetryPressed();
  Settle();
  // Two runs each: the first one, and the one after the check finally passes; the attempts stopped
  // by the check start no script.
  EXPECT_EQ(journal_.Count("Execute a"), 2);
  EXPECT_EQ(journal_.Count("Execute b"), 2);
}

TEST_F(InstallFlowTest, InstalledProductsNeedNoMoreSpace) {
  script_.Manual();
  InstallProducts({{"a", 100000000}, {"b", 200000000}});
  Finish("a", ProcessState::SUCCESS);
  Settle();
  // a is installed and drops out, leaving 5 * 200000000 = 1000000000, one byte more than is free.
  // Counting a as well would ask for 1500000000.
  freeSpace_[Util::GetTempDir().string()] = 999999999;
  Finish("b", ProcessState::INSTALLER_ERROR);  // retried at once, after a new check
  Settle();
  EXPECT_TRUE(journal_.Has("ShowNotEnoughDiskSpaceDialog " + Util::GetTempDir().string() +
                           " 1000000000 999999999"));
}

}  // namespace
}  // namespace Orvane
