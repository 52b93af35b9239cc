/*
 * Drives a retrier by hand: a test reports the outcome of an attempt through downloadFinished,
 * then polls check to have the queued retry issued. A true result from downloadFinished means the
 * outcome is final, a false one that the resource waits for check. Nothing here sleeps, so pacing
 * is visible only as a MustWait answer and in getState. The failure count lives in the retrier and
 * carries over between calls, so the tests build their own instances.
 */
#include <gtest/gtest.h>

#include <vector>

#include "App/AssetFetchManager/DownloadRetrier.h"

namespace Orvane::App {
namespace {

using Error = IRemoteResource::DownloadError;
using Check = IDownloadRetrier::CheckResult;
using Pacing = IDownloadRetrier::Pacing;

// An issued retry reaches the resource as scheduleRetry, so the counter tells how many retries
// really went out, apart from what check answered.
class CountingResource : public ISchedulableResource {
 public:
  void scheduleDownload(SchedulePriority, ScheduleOrder) override {}
  void cancelDownload() override {}
  void scheduleRetry() override { ++scheduled; }
  int scheduled = 0;
};

// Five retries for a general error, five for a lost connection, Slow pacing once more than 2
// retries were issued and VerySlow once more than 10.
const DownloadRetrier::Params kInstaller{5, 5, 2, 10};

TEST(DownloadRetrier, InstallerLimitsRetryFiveTimesWithPacingAfterTheThird) {
  DownloadRetrier retrier(kInstaller);
  CountingResource resource;
  std::vector<Check> checks;
  std::vector<Pacing> pacing;
  for (int failure = 1; failure <= 6; ++failure) {
    const bool final = retrier.downloadFinished(&resource, Error::GeneralError);
    EXPECT_EQ(final, failure == 6) << failure;
    if (final) break;
    const Check result = retrier.check();
    checks.push_back(result);
    // MustWait issues nothing; the next check issues the retry although no time has passed, so the
    // waiting itself is left to the caller. Failures 4 and 5 add two entries each: 3 + 2 * 2 = 7
    // checks.
    if (result == Check::MustWait) checks.push_back(retrier.check());
    pacing.push_back(retrier.getState());
  }
  EXPECT_EQ(checks,
            (std::vector<Check>{Check::Issued, Check::Issued, Check::Issued, Check::MustWait,
                                Check::Issued, Check::MustWait, Check::Issued}));
  EXPECT_EQ(pacing, (std::vector<Pacing>{Pacing::Normal, Pacing::Normal, Pacing::Slow, Pacing::Slow,
                                         Pacing::Slow}));
  EXPECT_EQ(resource.scheduled, 5);
  // The sixth failure was final and queued nothing.
  EXPECT_EQ(retrier.check(), Check::Nothing);
}

TEST(DownloadRetrier, VerySlowPacingFromTheTwelfthRetry) {
  DownloadRetrier retrier({100, 100, 2, 10});
  CountingResource resource;
  for (int retry = 1; retry <= 12; ++retry) {
    ASSERT_FALSE(retrier.downloadFinished(&resource, Error::GeneralError));
    if (retrier.check() == Check::MustWait) {
      ASSERT_EQ(retrier.check(), Check::Issued);
    }
    // The state is read after the retry was issued, so retry 11 already shows VerySlow and retry
    // 12 is the first one paced by it.
    const Pacing expected =
        retry <= 2 ? Pacing::Normal : (retry <= 10 ? Pacing::Slow : Pacing::VerySlow);
    EXPECT_EQ(retrier.getState(), expected) << retry;
  }
}

TEST(DownloadRetrier, ASuccessResetsPacingAndDropsTheQueuedResource) {
  DownloadRetrier retrier(kInstaller);
  CountingResource a, b;
  for (int i = 0; i < 3; ++i) {
    retrier.downloadFinished(&a, Error::GeneralError);
    retrier.check();
  }
  ASSERT_EQ(retrier.getState(), Pacing::Slow);
  retrier.downloadFinished(&a, Error::GeneralError);  // queued
  retrier.downloadFinished(&a, Error::None);          // succeeded meanwhile
  EXPECT_EQ(retrier.getState(), Pacing::Normal);
  EXPECT_EQ(retrier.check(), Check::Nothing);
  // With the pacing still Slow this first check would answer MustWait, as it does for the fourth
  // failure under the same limits.
  retrier.downloadFinished(&b, Error::GeneralError);
  EXPECT_EQ(retrier.check(), Check::Issued);  // at once
}

TEST(DownloadRetrier, CancelledAndNoSpaceAreFinalAndDoNotCount) {
  DownloadRetrier retrier({1, 1, 2, 10});
  CountingResource resource;
  EXPECT_TRUE(retrier.downloadFinished(&resource, Error::Cancelled));
  EXPECT_TRUE(retrier.downloadFinished(&resource, Error::NoSpaceLeft));
  // With a limit of 1 this failure is retried only because the two before it left the count at 0.
  EXPECT_FALSE(retrier.downloadFinished(&resource, Error::GeneralError));
  EXPECT_TRUE(retrier.downloadFinished(&resource, Error::GeneralError));
  // The count is not cleared by the final failure: the next failure is final at once.
  EXPECT_TRUE(retrier.downloadFinished(&resource, Error::Corrupted));
}

TEST(DownloadRetrier, OneCounterAcrossKindsMeasuredByTheCurrentKind) {
  DownloadRetrier retrier({4, 5, 100, 100});
  CountingResource resource;
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(retrier.downloadFinished(&resource, Error::GeneralError));
  // The count stands at 4, the limit for general errors, but a lost connection is measured against
  // 5: the fifth failure is retried, the sixth is not.
  EXPECT_FALSE(retrier.downloadFinished(&resource, Error::InternetConnectionLost));
  EXPECT_TRUE(retrier.downloadFinished(&resource, Error::InternetConnectionLost));
}

TEST(DownloadRetrier, LibraryDefaultsRetryAGeneralErrorOnceAndALostConnectionTwentyTimes) {
  DownloadRetrier general(DownloadRetrier::Params{});
  CountingResource a;
  EXPECT_FALSE(general.downloadFinished(&a, Error::GeneralError));
  EXPECT_TRUE(general.downloadFinished(&a, Error::GeneralError));

  DownloadRetrier lost(DownloadRetrier::Params{});
  CountingResource b;
  for (int i = 0; i < 20; ++i)
    EXPECT_FALSE(lost.downloadFinished(&b, Error::InternetConnectionLost));
  EXPECT_TRUE(lost.downloadFinished(&b, Error::InternetConnectionLost));
}

}  // namespace
}  // namespace Orvane::App
