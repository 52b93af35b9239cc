/*
 * Drives the controller with download events and checks what the user would be shown and which
 * statistics are reported. A test begins a run with its products, posts events or presses buttons,
 * and then calls Sync as a barrier so that the loop has handled them before anything is read.
 * Calls to the window, the adapter and the installers are looked up in journal_, whose order also
 * matters, reported statistics in events_ and log lines in log_. Begin has to come first, because
 * the events refer to products of the running configuration. The parameterised fixtures replay one
 * scenario over several inputs, such as before or on the install page.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdint>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/Hash.h"
#include "platform/networking/UrlPolicy.h"
#include "src/logic/logic/Events.h"
#include "src/utils/Settings.h"
#include "src/utils/TempDir.h"
#include "tests/src/logic/ControllerFakes.h"

namespace Orvane {
namespace {

using namespace Orvane::Test;

// The progress is passed apart from the byte counts so that a case can make the two disagree and
// show which one the controller used.
DownloadState Bytes(std::uint64_t downloaded, std::uint64_t total, double progress) {
  DownloadState state;
  state.status = DownloadStatus::Downloading;
  state.progress = progress;
  state.downloadedBytes = downloaded;
  state.totalBytes = total;
  return state;
}

// The same spelling of the folder is the key in freeSpace_ and part of the expected dialog text,
// so both take it from here.
std::string Temp() { return Util::GetTempDir().string(); }

class DownloadEventsTest : public ControllerTest {
 protected:
  // Presses Install and waits until the install page is handled.
  void Install() {
    User().OnStartButtonPressed();
    Sync();
  }
  void Progress(const std::string& id, std::uint64_t downloaded, std::uint64_t total) {
    // The cast keeps the division from truncating: 50 of 100 gives 0.5, where whole numbers would
    // give 0. An unknown total of 0 yields progress 0 instead of a division by zero.
    Post<UpdateProgressDownload>(id,
                                 Bytes(downloaded, total, total ? double(downloaded) / total : 0));
  }
  // The prefix is 15 characters long with its space, so "UpdateProgress 42" gives "42". The answer
  // "none" tells a percent that was never shown from a shown "0".
  std::string LastProgress() const {
    const auto shown = journal_.WithPrefix("UpdateProgress ");
    return shown.empty() ? std::string("none") : shown.back().substr(15);
  }
};

// The updates are posted in their order, and `shown` is compared with the last percent alone;
// percents shown in between are not checked.
struct PercentCase {
  std::string name;
  std::vector<std::string> products;
  // id, downloaded, total, progress
  std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t, double>> updates;
  std::string shown;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const PercentCase& c, std::ostream* os) { *os << c.name; }

class PercentTest : public DownloadEventsTest, public ::testing::WithParamInterface<PercentCase> {};

TEST_P(PercentTest, InstallPageShowsTheDownloadPercent) {
  std::vector<Product> products;
  for (const auto& id : GetParam().products) products.emplace_back(id);
  Begin(products);
  // The page has to be reached before the updates, since running progress is not shown earlier.
  Install();
  for (const auto& [id, downloaded, total, progress] : GetParam().updates) {
    Post<UpdateProgressDownload>(id, Bytes(downloaded, total, progress));
  }
  Sync();
  EXPECT_EQ(LastProgress(), GetParam().shown);
}

// A single product goes by its own progress: 0.426 shows 42, though 1 of 1000 bytes would round
// down to 0. Two products are weighed by bytes: (100 + 0) of (400 + 600) is 10, and 5000000000 of
// 20000000000 is 25, which needs counts wider than 32 bits. With a total of 0 the percent stays 0,
// and 900 of 100 bytes is capped at 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentTest,
    ::testing::Values(
        PercentCase{"OneProductByItsProgress", {"a"}, {{"a", 1, 1000, 0.426}}, "42"},
        PercentCase{
            "TwoProductsByTheirBytes", {"a", "b"}, {{"a", 100, 400, 0.25}, {"b", 0, 600, 0}}, "10"},
        PercentCase{"SizesBeyondFourGigabytes",
                    {"a", "b"},
                    {{"a", 5000000000, 10000000000, 0.5}, {"b", 0, 10000000000, 0}},
                    "25"},
        PercentCase{"NoSizeKnownYet", {"a", "b"}, {{"a", 100, 0, 0}}, "0"},
        PercentCase{"MoreBytesThanReported", {"a", "b"}, {{"a", 900, 100, 1}}, "100"}),
    [](const auto& info) { return info.param.name; });

TEST_F(DownloadEventsTest, NoPercentBeforeTheInstallPage) {
  Begin({{"a"}});
  Progress("a", 50, 100);
  Sync();
  // Half the product has come, yet "50" must not be shown while the user is still on the page
  // before the press.
  EXPECT_EQ(LastProgress(), "none");
}

TEST_F(DownloadEventsTest, AllDownloadedBeforeInstallWaitsForThePressThenInstallsInOrder) {
  Begin({{"a"}, {"b"}});
  Downloaded("a", 10);
  Downloaded("b", 20);
  Sync();
  // Completion is shown even before the press, unlike running progress.
  EXPECT_EQ(LastProgress(), "100");
  EXPECT_FALSE(journal_.HasPrefix("Execute"));
  // The count is asserted, not just expected, because the next lines index the first element.
  ASSERT_EQ(events_.Named("BUNDLE_DOWNLOAD_FINISHED").size(), 1u);
  // The bundle's size is the sum over its products, 10 + 20.
  EXPECT_EQ(events_.Named("BUNDLE_DOWNLOAD_FINISHED")[0].at("TOTAL_SIZE"), "30");
  EXPECT_EQ(events_.Named("BUNDLE_DOWNLOAD_FINISHED")[0].at("ERROR_COUNT"), "0");

  Install();
  // The press is all that was missing, so the wait page comes first and the installs follow in the
  // order of the configuration.
  EXPECT_LT(journal_.Position("SetPage WAIT"), journal_.Position("Execute a"));
  EXPECT_LT(journal_.Position("Execute a"), journal_.Position("Execute b"));
  EXPECT_TRUE(journal_.Has("SetCloseButtonState 1"));
}

TEST_F(DownloadEventsTest, LastProductFinishingOnTheInstallPageStartsEveryInstall) {
  // Holds back the installers' results, so that both installs are still running when the end of
  // the test looks for finished ones.
  script_.Hold();
  Begin({{"a"}, {"b"}});
  Install();
  Downloaded("a", 10);
  Sync();
  // One of two products is not enough to leave the install page; the last finish is what moves the
  // run on.
  EXPECT_FALSE(journal_.Has("SetPage WAIT"));
  Downloaded("b", 20);
  Sync();
  EXPECT_LT(journal_.Position("SetPage WAIT"), journal_.Position("Execute a"));
  EXPECT_LT(journal_.Position("Execute a"), journal_.Position("Execute b"));
  // Both run at once: neither result has arrived yet.
  EXPECT_TRUE(events_.Named("PRODUCT_INSTALL_FINISHED").empty());
}

TEST_F(DownloadEventsTest, RepeatedStartRestartsTheProductButNotTheBundle) {
  Begin({{"a"}});
  Post<StartDownload>("a", Bytes(0, 0, 0));
  Post<StartDownload>("a", Bytes(0, 0, 0));
  Sync();
  // The second start adds no bundle event. The bundle's size is 0 because no product had reported
  // a total when the first start came.
  EXPECT_EQ(events_.Named("BUNDLE_DOWNLOAD_STARTED"),
            (std::vector<std::map<std::string, std::string>>{{{"TOTAL_SIZE", "0"}}}));
  // The product, in contrast, reports each start, since a transfer can begin again.
  EXPECT_EQ(events_.Named("PRODUCT_DOWNLOAD_STARTED").size(), 2u);
  EXPECT_EQ(events_.Named("PRODUCT_DOWNLOAD_STARTED")[1],
            (std::map<std::string, std::string>{{"PRODUCT_NAME", "a"}, {"TOTAL_SIZE", "0"}}));
}

TEST_F(DownloadEventsTest, FinishedProductIsReportedWithItsSizeAndErrors) {
  Begin({{"a"}});
  Downloaded("a", 4096);
  Sync();
  const auto finished = events_.Named("PRODUCT_DOWNLOAD_FINISHED");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].at("PRODUCT_NAME"), "a");
  EXPECT_EQ(finished[0].at("TOTAL_SIZE"), "4096");
  EXPECT_EQ(finished[0].at("ERROR_COUNT"), "0");
  // The elapsed time varies from run to run, so the expected speed is derived from the reported
  // value. At least 1 is required even for an instant download, which keeps the division defined;
  // an elapsed time of 3 would give 4096 / 3 = 1365.
  const auto elapsed = std::stoll(finished[0].at("TIME_ELAPSED"));
  EXPECT_GE(elapsed, 1);
  EXPECT_EQ(finished[0].at("AVERAGE_SPEED"), std::to_string(4096 / elapsed));
}

// Two products; the first fails while the second still downloads.
struct SettleCase {
  std::string name;
  bool secondFails;
};

void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }

class SettleTest : public DownloadEventsTest, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(SettleTest, RetryIsOfferedOnceNoProductDownloadsAnyMore) {
  Begin({{"a"}, {"b"}});
  Install();
  // The totals are chosen so that their sum, 5000000000, no longer fits in 32 bits although each
  // one does.
  Progress("a", 2000000000, 3000000000);
  Progress("b", 1000000000, 2000000000);
  Failed("a");
  Sync();
  // `b` is still downloading, so neither the dialog nor the bundle error may come yet.
  EXPECT_FALSE(journal_.HasPrefix("ShowRetryDialog"));
  EXPECT_TRUE(events_.Named("BUNDLE_DOWNLOAD_ERROR").empty());

  if (GetParam().secondFails) {
    Failed("b");
  } else {
    Downloaded("b", 2000000000);
  }
  Sync();
  // Comparing the whole list also proves that a second failure does not bring a second dialog.
  EXPECT_EQ(journal_.WithPrefix("ShowRetryDialog"),
            std::vector<std::string>{"ShowRetryDialog Orvane Framewright -1"});
  const auto bundle = events_.Named("BUNDLE_DOWNLOAD_ERROR");
  // The bundle error is for a bundle in which both products failed; one finished product is enough
  // to leave it out, though the retry is offered either way.
  if (GetParam().secondFails) {
    ASSERT_EQ(bundle.size(), 1u);
    // The sizes are those of the last progress reports, 2000000000 + 1000000000 downloaded of
    // 3000000000 + 2000000000, and the error count adds one failure from each product.
    EXPECT_EQ(bundle[0].at("DOWNLOADED_SIZE"), "3000000000");
    EXPECT_EQ(bundle[0].at("TOTAL_SIZE"), "5000000000");
    EXPECT_EQ(bundle[0].at("ERROR_COUNT"), "2");
    EXPECT_EQ(bundle[0].at("CURL_ERROR"), "CONNECTION_FAILURE");
    EXPECT_EQ(bundle[0].at("DOWNLOAD_ERROR"), "GeneralError");
  } else {
    EXPECT_TRUE(bundle.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettleTest,
                         ::testing::Values(SettleCase{"SecondFails", true},
                                           SettleCase{"SecondFinishes", false}),
                         [](const auto& info) { return info.param.name; });

// A product that finishes while another still downloads settles nothing: the failed one's retry
// waits for the last download, and no dialog of the three is spent early.
TEST_F(DownloadEventsTest, RetryWaitsForTheLastDownloadEvenWhenAnotherFinishes) {
  Begin({{"a"}, {"b"}, {"c"}});
  Install();
  Failed("a");
  Downloaded("b", 10);
  Sync();
  EXPECT_FALSE(journal_.HasPrefix("ShowRetryDialog"));
  // The last download ends well, and that success is what brings up the dialog for the earlier
  // failure of `a`.
  Downloaded("c", 10);
  Sync();
  EXPECT_EQ(journal_.WithPrefix("ShowRetryDialog"),
            std::vector<std::string>{"ShowRetryDialog Orvane Framewright -1"});
}

TEST_F(DownloadEventsTest, FailureBeforeTheInstallPageOffersTheRetryThere) {
  Begin({{"a"}});
  Failed("a");
  Sync();
  EXPECT_FALSE(journal_.HasPrefix("ShowRetryDialog"));
  // No download event follows the failure, so reaching the page must itself look for failures that
  // were left unanswered.
  Install();
  EXPECT_TRUE(journal_.Has("ShowRetryDialog Orvane Framewright -1"));
}

TEST_F(DownloadEventsTest, FourthRetryRequestShowsTheNoConnectionMessage) {
  Begin({{"a"}});
  Install();
  // Each round is one failure, one dialog and one press. Counting up to `attempt` shows that a
  // round adds exactly one of each, so the fourth failure below meets a used-up allowance of
  // three.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    Failed("a");
    Sync();
    ASSERT_EQ(journal_.Count("ShowRetryDialog Orvane Framewright -1"), attempt);
    // Plays the part of the incomplete file that a broken transfer leaves at the product's
    // destination.
    std::ofstream(Requested("a").path.string()) << "partial";
    User().OnRetryPressed();
    Sync();
    EXPECT_EQ(journal_.Count("retry https://127.0.0.1/p/a.dmg"), attempt);
    // A partial file would be accepted as the download.
    EXPECT_FALSE(boost::filesystem::exists(Requested("a").path));
  }
  Failed("a");
  Sync();
  // The count stays at 3: the fourth failure shows the other message in place of a dialog, not
  // after one.
  EXPECT_EQ(journal_.Count("ShowRetryDialog Orvane Framewright -1"), 3);
  EXPECT_TRUE(journal_.Has("ShowNoConnectionError"));
  EXPECT_EQ(events_.Named("NO_CONNECTION_POPUP_SHOWN").size(), 1u);
  // The count runs on across retries: three failures that were retried and the final one make 4.
  EXPECT_EQ(events_.Named("PRODUCT_DOWNLOAD_ERROR").back().at("ERROR_COUNT"), "4");
}

TEST_F(DownloadEventsTest, FullDiskShowsTheDiskSpaceDialogInsteadOfTheRetry) {
  Begin({{"a"}});
  Install();
  // Must be set before the failure is handled, because the failure is what makes the controller
  // compare the free space with what it needs.
  freeSpace_[Temp()] = 1000;
  Progress("a", 100, 1000);
  Failed("a", DownloadError::NoSpaceLeft);
  Sync();
  // The needed room is five times the product's total size here, 5 * 1000 = 5000, against the 1000
  // bytes free.
  EXPECT_TRUE(journal_.Has("ShowNotEnoughDiskSpaceDialog " + Temp() + " 5000 1000"));
  EXPECT_EQ(events_.Named("NOT_ENOUGH_DISK_SPACE"),
            (std::vector<std::map<std::string, std::string>>{
                {{"REQUIRED_BYTES", "5000"}, {"AVAILABLE_BYTES", "1000"}}}));
  EXPECT_FALSE(journal_.HasPrefix("ShowRetryDialog"));
}

// Two products; `a` fails for want of room while the disk really is too small, before or on the
// install page (the parameter), so the disk-space dialog asks for room.
class DiskShortTest : public DownloadEventsTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Leaves `b` downloading, so that each test decides how it settles. The assertion at the end
  // returns from this helper alone; a test that called it goes on after a failure.
  void FailAForWantOfRoom() {
    Begin({{"a"}, {"b"}});
    // When this is skipped the dialog is still expected below: lack of room is asked about at
    // once, whichever page is shown.
    if (OnInstallPage()) Install();
    freeSpace_[Temp()] = 1000;
    Progress("a", 100, 1000);
    Progress("b", 10, 100);
    Failed("a", DownloadError::NoSpaceLeft);
    Sync();
    // The totals of both products count, not just that of the failed one: 5 * (1000 + 100) = 5500.
    ASSERT_TRUE(journal_.Has("ShowNotEnoughDiskSpaceDialog " + Temp() + " 5500 1000"));
  }
  // Presses Install when the test began before the install page.
  void ReachTheInstallPage() {
    if (!OnInstallPage()) Install();
  }
  // The disk-space dialog's Try Again, once there is room.
  void TryAgainWithRoom() {
    // A folder without an entry counts as having room, so clearing the map is how the user's
    // cleaning up is played. It has to precede the press.
    freeSpace_.clear();
    User().OnRetryPressed();
    Sync();
  }
  bool OnInstallPage() const { return GetParam(); }
};

// A failure the disk-space dialog asks about is that dialog's to retry: the product that settles
// the bundle later, or the install page, offers no retry dialog for it.
TEST_P(DiskShortTest, FailureAnsweredWithTheDiskSpaceDialogIsNeverOfferedAsARetry) {
  FailAForWantOfRoom();
  Downloaded("b", 100);
  Sync();
  ReachTheInstallPage();
  EXPECT_FALSE(journal_.HasPrefix("ShowRetryDialog"));
  // `b` finishing leaves `a` failed, so the bundle is not complete and must not move on to
  // installing.
  EXPECT_FALSE(journal_.Has("SetPage WAIT"));

  TryAgainWithRoom();
  // Exactly one retry: the press must not be taken both as the answer to this dialog and as that
  // to a retry dialog.
  EXPECT_EQ(journal_.Count("retry https://127.0.0.1/p/a.dmg"), 1);
  Downloaded("a", 1000);
  Sync();
  // The retried product completes the bundle, which then installs as if nothing had failed.
  EXPECT_TRUE(journal_.Has("Execute a"));
  EXPECT_FALSE(journal_.HasPrefix("ShowRetryDialog"));
}

// One question at a time: while the disk-space dialog waits for its answer, a failure of another
// product asks nothing more (the dialog's Try Again retries it too), whether it comes on the
// install page or the user reaches that page with it; a failure after the answer gets the retry
// dialog.
TEST_P(DiskShortTest, TheDiskSpaceDialogIsTheOnlyQuestionUntilAnswered) {
  FailAForWantOfRoom();
  Failed("b");
  Sync();
  ReachTheInstallPage();
  EXPECT_FALSE(journal_.HasPrefix("ShowRetryDialog"));

  TryAgainWithRoom();
  // One press restarts both products, including `b`, whose failure was never shown to the user as
  // a question.
  EXPECT_EQ(journal_.Count("retry https://127.0.0.1/p/a.dmg"), 1);
  EXPECT_EQ(journal_.Count("retry https://127.0.0.1/p/b.dmg"), 1);
  Downloaded("a", 1000);
  // This failure comes after the answer and settles the last download, so it is a new question and
  // gets the retry dialog.
  Failed("b");
  Sync();
  EXPECT_EQ(journal_.WithPrefix("ShowRetryDialog"),
            std::vector<std::string>{"ShowRetryDialog Orvane Framewright -1"});
  EXPECT_EQ(journal_.WithPrefix("ShowNotEnoughDiskSpaceDialog").size(), 1U);
}

// The name function turns the bool into readable test names; GoogleTest requires them to be unique
// and made of letters, digits and underscores here.
INSTANTIATE_TEST_SUITE_P(Pages, DiskShortTest, ::testing::Bool(), [](const auto& info) {
  return info.param ? std::string("OnTheInstallPage") : std::string("BeforeTheInstallPage");
});

// Once retried, a product that failed for want of room is a product like any other: a failure of
// another kind is offered the retry dialog when the last download settles.
TEST_F(DownloadEventsTest, RetriedProductFailingAgainForAnotherReasonIsOfferedTheRetry) {
  Begin({{"a"}, {"b"}});
  Install();
  freeSpace_[Temp()] = 1000;
  Progress("a", 100, 1000);
  Progress("b", 10, 100);
  Failed("a", DownloadError::NoSpaceLeft);
  Sync();
  freeSpace_.clear();
  User().OnRetryPressed();
  Sync();
  // While `b` is still downloading this failure is held back; the finish of `b` further down
  // brings the dialog. Were `a` still marked as the disk-space dialog's business, no dialog would
  // ever come.
  Failed("a");
  Sync();
  EXPECT_FALSE(journal_.HasPrefix("ShowRetryDialog"));
  Downloaded("b", 100);
  Sync();
  EXPECT_EQ(journal_.WithPrefix("ShowRetryDialog"),
            std::vector<std::string>{"ShowRetryDialog Orvane Framewright -1"});
}

// The choice of dialog goes by the space measured at the failure, not by the error code alone. No
// free space is set here, which counts as room enough.
TEST_F(DownloadEventsTest, NoSpaceLeftWithTheDiskNowRoomyOffersTheRetry) {
  Begin({{"a"}});
  Install();
  Failed("a", DownloadError::NoSpaceLeft);
  Sync();
  EXPECT_FALSE(journal_.HasPrefix("ShowNotEnoughDiskSpaceDialog"));
  EXPECT_TRUE(journal_.Has("ShowRetryDialog Orvane Framewright -1"));
}

// Two error values that go into a failure and the two texts expected in its report.
struct TextsCase {
  DownloadError error;
  Networking::ErrorCode network;
  std::string downloadError;
  std::string curlError;
};

TEST_F(DownloadEventsTest, FailureTextsNameTheErrors) {
  // An error of None and a value outside the enumeration, 17, both fall back to "Incorrect URL",
  // while the network code is named independently of them. A network code of SUCCESS gives an
  // empty text, as for a file that arrived but was corrupted.
  const std::vector<TextsCase> cases{
      {DownloadError::None, Networking::ErrorCode::NOT_INITIALIZED, "Incorrect URL",
       "NOT_INITIALIZED"},
      {DownloadError::InternetConnectionLost, Networking::ErrorCode::OPERATION_TIMEDOUT,
       "InternetConnectionLost", "OPERATION_TIMEDOUT"},
      {DownloadError::Corrupted, Networking::ErrorCode::SUCCESS, "Corrupted", ""},
      {static_cast<DownloadError>(17), Networking::ErrorCode::TOO_MANY_REDIRECTS, "Incorrect URL",
       "TOO_MANY_REDIRECTS"},
  };
  std::vector<Product> products;
  for (std::size_t i = 0; i < cases.size(); ++i) products.emplace_back("p" + std::to_string(i));
  Begin(products);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    DownloadState state;
    state.status = DownloadStatus::Error;
    state.error = cases[i].error;
    state.networkError.code = cases[i].network;
    // The products are named p0 to p3 and fail in that order, so that report i belongs to case i.
    Post<FailDownload>("p" + std::to_string(i), state);
  }
  Sync();
  const auto reported = events_.Named("PRODUCT_DOWNLOAD_ERROR");
  ASSERT_EQ(reported.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(reported[i].at("DOWNLOAD_ERROR"), cases[i].downloadError) << i;
    EXPECT_EQ(reported[i].at("CURL_ERROR"), cases[i].curlError) << i;
  }
}

TEST_F(DownloadEventsTest, EventsForAnUnknownProductLogOneErrorEachAndChangeNothing) {
  Begin({{"a"}});
  Install();
  // Built by hand and posted straight to the loop, because no product of this id is part of the
  // run.
  DownloadItem ghost(DownloadType::PRODUCT, "ghost", "https://127.0.0.1/p/ghost.dmg");
  ghost.state = Bytes(5, 10, 0.5);
  Loop().postEvent<StartDownload>(ghost);
  Loop().postEvent<UpdateProgressDownload>(ghost);
  Loop().postEvent<FinishDownload>(ghost);
  Loop().postEvent<FailDownload>(ghost);
  Sync();
  // One line for each of the four events posted.
  EXPECT_EQ(log_.linesContaining("Couldn't find installer with id=ghost").size(), 4u);
  for (const auto& line : log_.linesContaining("Couldn't find installer")) {
    // Searching backwards from position 0 is a test for a prefix: the line must be logged at error
    // level.
    EXPECT_EQ(line.rfind("E ", 0), 0u) << line;
  }
  EXPECT_EQ(LastProgress(), "none");
  EXPECT_TRUE(events_.Named("PRODUCT_DOWNLOAD_STARTED").empty());
  EXPECT_TRUE(events_.Named("PRODUCT_DOWNLOAD_ERROR").empty());
  // The unknown product's finish must not be counted as the one that completes the bundle.
  EXPECT_FALSE(journal_.Has("SetPage WAIT"));
}

TEST_F(DownloadEventsTest, LateEventsOfAProductAlreadyInstallingChangeNothing) {
  // Keeps `a` installing while the late events arrive; with a result at hand the install could be
  // over before them.
  script_.Hold();
  Begin({{"a"}});
  Install();
  Downloaded("a", 10);
  Sync();
  ASSERT_EQ(journal_.Count("Execute a"), 1);
  Downloaded("a", 10);
  Failed("a");
  // Entering the installing state a second time must not launch the installers again.
  Loop().postEvent<StateChanged>(State::INSTALLING);
  Sync();
  EXPECT_EQ(journal_.Count("Execute a"), 1);
  EXPECT_TRUE(events_.Named("PRODUCT_DOWNLOAD_ERROR").empty());
  EXPECT_EQ(events_.Named("PRODUCT_DOWNLOAD_FINISHED").size(), 1u);
}

// A report of the transfer that failed, arriving after the failure, does not make the product
// downloading again: the retry dialog's answer still restarts it.
TEST_F(DownloadEventsTest, LateReportsOfAFailedDownloadChangeNothing) {
  Begin({{"a"}});
  Install();
  Failed("a");
  Sync();
  ASSERT_TRUE(journal_.Has("ShowRetryDialog Orvane Framewright -1"));
  // Taken after the failure, so that the later comparison holds whatever number of starts the
  // set-up reported.
  const auto started = events_.Named("PRODUCT_DOWNLOAD_STARTED").size();
  Post<StartDownload>("a", Bytes(5, 10, 0.5));
  Progress("a", 5, 10);
  Sync();
  EXPECT_EQ(events_.Named("PRODUCT_DOWNLOAD_STARTED").size(), started);
  EXPECT_EQ(LastProgress(), "none");
  // One refusal for the late start and one for the late progress, which shows that both were
  // recognised and not lost.
  EXPECT_EQ(log_.linesContaining("Refused to move a from DOWNLOAD_FAILED").size(), 2u);
  User().OnRetryPressed();
  Sync();
  EXPECT_EQ(journal_.Count("retry https://127.0.0.1/p/a.dmg"), 1);
}

// The adapter checks a product's image against its Sha256; the controller names it in the request.
TEST_F(DownloadEventsTest, ProductRequestCarriesItsSha256) {
  const std::string digest = Core::SHA256("BZh11 the product");
  // One product has a digest and the other has none, so a digest carried over from `a` to `b`
  // would be noticed.
  Begin({{"a", 1, digest}, {"b"}});
  EXPECT_EQ(Requested("a").sha256, digest);
  EXPECT_EQ(Requested("b").sha256, "");
}

struct UrlCase {
  std::string name;
  std::string url;
  bool accepted;
  // The run's rule: a run whose configuration a distributor named reaches no server on this
  // machine.
  Networking::TargetRule rule = Networking::TargetRule::LocalAllowed;
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

class ProductUrlTest : public DownloadEventsTest, public ::testing::WithParamInterface<UrlCase> {
 protected:
  // The rule belongs to the process and outlives the test. Left at PublicHttps it would make later
  // tests fail, since their products are served from 127.0.0.1.
  void TearDown() override {
    DownloadEventsTest::TearDown();
    Networking::SetProcessTargetRule(Networking::TargetRule::LocalAllowed);
  }
};

TEST_P(ProductUrlTest, ProductImagesComeOverHttpsOrFromThisMachine) {
  // Set before Begin, because the run requests its products during the start.
  Networking::SetProcessTargetRule(GetParam().rule);
  // A public run asks no server on this machine for its configuration either.
  Settings::Set(Settings::CONFIG_URL, std::string("https://config.orvane.example/config.json"));
  Begin({{"a", 1, "", GetParam().url}});
  Install();
  // One comparison covers both outcomes: an accepted URL must reach the adapter unchanged, and a
  // refused one must not reach it.
  EXPECT_EQ(journal_.Has("download 1 a " + GetParam().url + " path"), GetParam().accepted);
  if (GetParam().accepted) {
    EXPECT_TRUE(events_.Named("PRODUCT_DOWNLOAD_ERROR").empty());
    return;
  }
  // Refused at once, on every attempt, instead of waiting for a download that never comes.
  ASSERT_EQ(events_.Named("PRODUCT_DOWNLOAD_ERROR").size(), 1u);
  EXPECT_EQ(events_.Named("PRODUCT_DOWNLOAD_ERROR")[0].at("DOWNLOAD_ERROR"), "Incorrect URL");
  EXPECT_TRUE(journal_.HasPrefix("ShowRetryDialog"));
  User().OnRetryPressed();
  Sync();
  Sync();  // the retry posts the refusal behind the first barrier
  // The press is handled, but the URL is checked again and the adapter is never asked to retry;
  // the second error report below is the trace of that attempt.
  EXPECT_FALSE(journal_.HasPrefix("retry "));
  EXPECT_EQ(events_.Named("PRODUCT_DOWNLOAD_ERROR").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductUrlTest,
    ::testing::Values(UrlCase{"Https", "https://downloads.example.com/p/a.dmg", true},
                      UrlCase{"HttpToLoopback", "http://127.0.0.1:8765/p/a.dmg", true},
                      UrlCase{"HttpToLocalhost", "http://localhost/p/a.dmg", true},
                      UrlCase{"HttpElsewhere", "http://downloads.example.com/p/a.dmg", false},
                      UrlCase{"LoopbackInAPublicRun", "https://127.0.0.1:8765/p/a.dmg", false,
                              Networking::TargetRule::PublicHttps}),
    [](const auto& info) { return info.param.name; });

TEST_F(DownloadEventsTest, SplashImagesReachTheWindowOrKeepTheirDefault) {
  Begin({{"a"}});
  const auto start = Requested("START");
  // The file has to be in place before the finish is posted, since its content is what the window
  // receives.
  std::ofstream(start.path.string()) << "PNG bytes";
  DownloadItem done = start;
  done.state.status = DownloadStatus::Available;
  // The length of "PNG bytes"; the completion report repeats it.
  done.state.totalBytes = 9;
  Loop().postEvent<FinishDownload>(done);
  DownloadItem failed = Requested("WAIT");
  failed.state.status = DownloadStatus::Error;
  failed.state.error = DownloadError::GeneralError;
  Loop().postEvent<FailDownload>(failed);
  Loop().postEvent<StartDownload>(Requested("PROGRESS"));
  Sync();

  EXPECT_TRUE(journal_.Has("SetProgressImage START PNG bytes"));
  EXPECT_EQ(events_.Named("IMAGE_DOWNLOAD_COMPLETED"),
            (std::vector<std::map<std::string, std::string>>{
                {{"IMAGE_TYPE", "START"}, {"TOTAL_SIZE", "9"}}}));
  // A failed image sends no content to the window; the page is told to use its default picture
  // instead.
  EXPECT_TRUE(journal_.Has("SetDefaultProgressImage WAIT"));
  EXPECT_EQ(events_.Named("IMAGE_DOWNLOAD_FAILED")[0].at("IMAGE_TYPE"), "WAIT");
  EXPECT_EQ(events_.Named("IMAGE_DOWNLOAD_STARTED"),
            (std::vector<std::map<std::string, std::string>>{
                {{"IMAGE_TYPE", "PROGRESS"}, {"IMAGE_LINK", "https://127.0.0.1/i/progress.png"}}}));
}

TEST_F(DownloadEventsTest, ImageThatCannotBeReadOrIsHugeLeavesThePageEmpty) {
  Begin({{"a"}});
  // No file is written for this one, so reading it must fail although its event says it is
  // available.
  DownloadItem missing = Requested("PROGRESS");
  DownloadItem huge = Requested("WAIT");
  // Real content at the start, so that a reader that took the beginning of an oversized file would
  // show up as text after the page's name.
  std::ofstream(huge.path.string()) << "PNG";
  boost::filesystem::resize_file(huge.path, 64 * 1024 * 1024);  // sparse
  for (auto* item : {&missing, &huge}) {
    item->state.status = DownloadStatus::Available;
    Loop().postEvent<FinishDownload>(*item);
  }
  Sync();
  // The entry ends right after the space: the window got an empty image, and the run went on.
  EXPECT_TRUE(journal_.Has("SetProgressImage PROGRESS "));
  EXPECT_TRUE(journal_.Has("SetProgressImage WAIT "));
}

TEST_F(DownloadEventsTest, ImagesOfTheSameNameGetFilesOfTheirOwn) {
  Json config = ServedConfig("a");
  // Both URLs end in bg.png. Files named after the last segment alone would overwrite each other,
  // and one page would show the other's image.
  config["data"]["Splash"]["progress"] = Item("https://127.0.0.1/progress/bg.png");
  config["data"]["Splash"]["wait"] = Item("https://127.0.0.1/wait/bg.png");
  Begin(Fakes(Serve(config.dump())));
  ASSERT_TRUE(journal_.WaitFor("SetPage START"));
  Sync();
  const auto progress = Requested("PROGRESS").path;
  const auto wait = Requested("WAIT").path;
  EXPECT_NE(progress, wait);
  EXPECT_EQ(progress.parent_path(), Util::GetTempDir());
  EXPECT_EQ(wait.parent_path(), Util::GetTempDir());
  // The name is made distinct without losing its extension.
  EXPECT_EQ(wait.extension(), ".png");
}

TEST_F(DownloadEventsTest, ConfigurationFileIsRecordedBeforeItIsParsed) {
  Begin({{"a"}});
  // The path of the downloaded configuration is kept in the settings.
  EXPECT_EQ(Settings::Get<std::string>(Settings::CONFIG_FILE), (folder_ / "config.json").string());
  // The completed download is reported before the statistics are initialised with the served
  // value, so the event does not depend on what the configuration says.
  EXPECT_LT(journal_.Position("event CONFIG_DOWNLOAD_COMPLETED"),
            journal_.Position("Initialize served-stats"));
}

}  // namespace
}  // namespace Orvane
