#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "src/logic/logic/InstallerItem.h"
#include "tests/support/LogCapture.h"

namespace Orvane {
namespace {

using Change = StatusChange;
using Status = InstallerStatus;

struct MoveCase {
  std::string name;
  std::vector<Change> path;  // from PARSED to the status under test
  Change change;
  Status after;  // the status the change leaves
  bool accepted;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class StatusMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(StatusMoveTest, OnlyTheProductsLifeMovesItsStatus) {
  Orvane::Test::LogCapture log;
  InstallerItem item;
  item.id = "a\nE forged";
  for (const Change step : GetParam().path) {
    ASSERT_TRUE(item.Move(step));
  }
  const Status before = item.Status();
  EXPECT_EQ(item.Move(GetParam().change), GetParam().accepted);
  EXPECT_EQ(item.Status(), GetParam().after);
  const auto refused = log.linesContaining("Refused to move");
  if (GetParam().accepted) {
    EXPECT_TRUE(refused.empty());
  } else {
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].rfind("W ", 0), 0u) << refused[0];
    EXPECT_NE(refused[0].find(std::string("from ") + StatusName(before)), std::string::npos);
    // The product's id comes from the configuration: one line whatever it holds.
    EXPECT_NE(refused[0].find("a\\x0AE forged"), std::string::npos) << refused[0];
  }
}

const std::vector<Change> kDownloading{Change::kDownloadRequested};
const std::vector<Change> kDownloaded{Change::kDownloadRequested, Change::kDownloaded};
const std::vector<Change> kDownloadFailed{Change::kDownloadRequested, Change::kDownloadFailed};
const std::vector<Change> kInstalling{Change::kDownloadRequested, Change::kDownloaded,
                                      Change::kInstallStarted};
const std::vector<Change> kInstalled{Change::kDownloadRequested, Change::kDownloaded,
                                     Change::kInstallStarted, Change::kInstalled};
const std::vector<Change> kInstallFailed{Change::kDownloadRequested, Change::kDownloaded,
                                         Change::kInstallStarted, Change::kInstallFailed};
const std::vector<Change> kSkipped{Change::kDownloadRequested, Change::kDownloadFailed,
                                   Change::kSkipped};

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusMoveTest,
    ::testing::Values(
        MoveCase{"ProgressWhileDownloading", kDownloading, Change::kDownloadRunning,
                 Status::DOWNLOADING, true},
        MoveCase{"LateProgressOfAFailedDownload", kDownloadFailed, Change::kDownloadRunning,
                 Status::DOWNLOAD_FAILED, false},
        MoveCase{"LateProgressOnceInstalling", kInstalling, Change::kDownloadRunning,
                 Status::INSTALLING, false},
        MoveCase{"RepeatedFinish", kDownloaded, Change::kDownloaded, Status::DOWNLOADED, false},
        MoveCase{"FailureOfADownloadedProduct", kDownloaded, Change::kDownloadFailed,
                 Status::DOWNLOADED, false},
        MoveCase{"RetryOfAFailedDownload", kDownloadFailed, Change::kDownloadRetried,
                 Status::DOWNLOADING, true},
        MoveCase{"RetryOfARunningDownload", kDownloading, Change::kDownloadRetried,
                 Status::DOWNLOADING, false},
        MoveCase{"InstallBeforeTheDownload", kDownloading, Change::kInstallStarted,
                 Status::DOWNLOADING, false},
        MoveCase{"SecondInstallWhileInstalling", kInstalling, Change::kInstallStarted,
                 Status::INSTALLING, false},
        MoveCase{"NoRoomForADownloadedProduct", kDownloaded, Change::kInstallRefused,
                 Status::INSTALL_FAILED, true},
        MoveCase{"ResultOfAnInstallNeverStarted", kDownloaded, Change::kInstalled,
                 Status::DOWNLOADED, false},
        MoveCase{"RepeatedResult", kInstalled, Change::kInstallFailed, Status::INSTALLED, false},
        MoveCase{"RepeatedFailure", kInstallFailed, Change::kInstallFailed, Status::INSTALL_FAILED,
                 false},
        MoveCase{"RetryOfAFailedInstall", kInstallFailed, Change::kInstallRetried,
                 Status::DOWNLOADED, true},
        MoveCase{"RetryOfAnInstalledProduct", kInstalled, Change::kInstallRetried,
                 Status::INSTALLED, false},
        MoveCase{"SkipOfAFailedInstall", kInstallFailed, Change::kSkipped, Status::SKIPPED, true},
        MoveCase{"SkipOfAFailedDownload", kDownloadFailed, Change::kSkipped, Status::SKIPPED, true},
        MoveCase{"SkipOfAnInstalledProduct", kInstalled, Change::kSkipped, Status::INSTALLED,
                 false},
        MoveCase{"RetryOfASkippedProduct", kSkipped, Change::kDownloadRetried, Status::SKIPPED,
                 false},
        MoveCase{"SecondRequest", kDownloading, Change::kDownloadRequested, Status::DOWNLOADING,
                 false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace Orvane
