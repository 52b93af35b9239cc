#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "src/logic/logic/RetryPrompt.h"

namespace Orvane {
namespace {

using Ask = RetryPrompt::Ask;

enum class Step {
  kDownloadFailedElsewhere,  // a download failed before the install page
  kDownloadFailed,           // a download failed on the install page
  kInstallFailed,
  kProductRunning,
  kNoRoom,
  kAnswered,
};

struct PromptCase {
  std::string name;
  // Each step with what the prompt must decide (ignored for kAnswered).
  std::vector<std::pair<Step, Ask>> steps;
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

Ask Take(RetryPrompt& prompt, Step step) {
  switch (step) {
    case Step::kDownloadFailedElsewhere:
      return prompt.DownloadFailed(false);
    case Step::kDownloadFailed:
      return prompt.DownloadFailed(true);
    case Step::kInstallFailed:
      return prompt.InstallFailed();
    case Step::kProductRunning:
      return prompt.ProductRunning();
    case Step::kNoRoom:
      return prompt.NoRoom();
    case Step::kAnswered:
      prompt.Answered();
      break;
  }
  return Ask::kLater;
}

class RetryPromptTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(RetryPromptTest, DecidesWhatTheUserIsAsked) {
  RetryPrompt prompt;
  const auto& steps = GetParam().steps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Ask ask = Take(prompt, steps[i].first);
    if (steps[i].first != Step::kAnswered) {
      EXPECT_EQ(ask, steps[i].second) << "step " << i;
    }
  }
}

using Steps = std::vector<std::pair<Step, Ask>>;

constexpr auto kAnswer = std::make_pair(Step::kAnswered, Ask::kLater);

// Three failures of one kind, each shown a dialog and answered.
Steps ThreeAnsweredDialogs(Step step) {
  Steps steps;
  for (int i = 0; i < 3; ++i) {
    steps.insert(steps.end(), {{step, Ask::kDialog}, kAnswer});
  }
  return steps;
}

Steps Then(Steps first, const Steps& next) {
  first.insert(first.end(), next.begin(), next.end());
  return first;
}

std::vector<PromptCase> Cases() {
  const Steps silentThenDialog{{Step::kInstallFailed, Ask::kSilently},
                               {Step::kInstallFailed, Ask::kDialog}};
  return {
      {"ThreeDownloadDialogsThenTheNoConnectionMessageThenNothing",
       Then(ThreeAnsweredDialogs(Step::kDownloadFailed),
            {{Step::kDownloadFailed, Ask::kGiveUp},
             {Step::kDownloadFailed, Ask::kAlreadyOpen},
             {Step::kInstallFailed, Ask::kSilently},
             {Step::kInstallFailed, Ask::kAlreadyOpen}})},
      {"DownloadFailureBeforeTheInstallPageWaitsForIt",
       {{Step::kDownloadFailedElsewhere, Ask::kLater},
        {Step::kDownloadFailedElsewhere, Ask::kLater},
        {Step::kDownloadFailed, Ask::kDialog}}},
      {"FirstInstallFailureIsRetriedSilentlyThenThreeDialogsThenTheEnd",
       Then(Then(Steps{{Step::kInstallFailed, Ask::kSilently}},
                 ThreeAnsweredDialogs(Step::kInstallFailed)),
            {{Step::kInstallFailed, Ask::kGiveUp}})},
      {"AnOpenQuestionCoversEveryFailureUntilAnswered",
       {{Step::kDownloadFailed, Ask::kDialog},
        {Step::kDownloadFailed, Ask::kAlreadyOpen},
        {Step::kInstallFailed, Ask::kSilently},
        {Step::kInstallFailed, Ask::kAlreadyOpen},
        {Step::kProductRunning, Ask::kAlreadyOpen},
        kAnswer,
        {Step::kInstallFailed, Ask::kDialog}}},
      {"DownloadAndInstallDialogsAreCountedApart",
       Then(Then(ThreeAnsweredDialogs(Step::kDownloadFailed), silentThenDialog),
            {kAnswer, {Step::kDownloadFailed, Ask::kGiveUp}})},
      {"RunningProductDialogsAreNotCounted",
       Then(Then(Steps{{Step::kProductRunning, Ask::kDialog},
                       {Step::kProductRunning, Ask::kAlreadyOpen},
                       kAnswer},
                 ThreeAnsweredDialogs(Step::kProductRunning)),
            silentThenDialog)},
      {"TheDiskSpaceQuestionCoversEveryFailureUntilAnswered",
       {{Step::kNoRoom, Ask::kDialog},
        {Step::kNoRoom, Ask::kAlreadyOpen},
        {Step::kDownloadFailed, Ask::kAlreadyOpen},
        {Step::kInstallFailed, Ask::kSilently},
        {Step::kInstallFailed, Ask::kAlreadyOpen},
        {Step::kProductRunning, Ask::kAlreadyOpen},
        kAnswer,
        {Step::kDownloadFailed, Ask::kDialog}}},
      {"AnOpenRetryDialogHoldsTheDiskSpaceQuestionBack",
       {{Step::kDownloadFailed, Ask::kDialog},
        {Step::kNoRoom, Ask::kAlreadyOpen},
        kAnswer,
        {Step::kNoRoom, Ask::kDialog}}},
      {"DiskSpaceDialogsAreNotCounted",
       Then(Then(ThreeAnsweredDialogs(Step::kNoRoom), ThreeAnsweredDialogs(Step::kDownloadFailed)),
            {{Step::kDownloadFailed, Ask::kGiveUp}})},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, RetryPromptTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(RetryPromptWaitTest, DownloadRetryWaitsForTheInstallPageOnlyOnceAsked) {
  RetryPrompt prompt;
  EXPECT_FALSE(prompt.DownloadRetryWaiting());
  prompt.InstallFailed();
  prompt.DownloadFailed(true);
  EXPECT_FALSE(prompt.DownloadRetryWaiting());
  prompt.DownloadFailed(false);
  EXPECT_TRUE(prompt.DownloadRetryWaiting());
}

}  // namespace
}  // namespace Orvane
