#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/installer/SplashObserverRelay.h"
#include "src/installer/StopRequest.h"

namespace Orvane {
namespace {

TEST(StopRequestTest, AnsweredOnceByTheHandlerAttachedThenOrLater) {
  std::vector<std::string> answers;
  const auto record = [&](const std::string& reason) { answers.push_back(reason); };

  StopRequest early;
  early.request("SIGTERM");  // before the run: waits for it
  early.request("SIGINT");
  early.attach(record);
  early.request("SIGHUP");
  EXPECT_EQ(answers, std::vector<std::string>{"SIGTERM"});

  answers.clear();
  StopRequest during;
  during.attach(record);
  during.request("SIGINT");
  during.detach();
  EXPECT_EQ(answers, std::vector<std::string>{"SIGINT"});

  answers.clear();
  StopRequest after;
  after.attach(record);
  after.detach();
  after.request("SIGHUP");  // after the run: nobody answers
  EXPECT_TRUE(answers.empty());
}

// Records the exits it is told of; every other callback is ignored.
class ExitRecorder : public ISplashEventObserver {
 public:
  void OnStartButtonPressed() override {}
  void OnReadyButtonPressed() override {}
  void OnExitButtonPressed(SplashPage page, const std::string& reason) override {
    exits.push_back(std::to_string(page) + " " + reason);
  }
  void OnEulaOpenSucceeded() override {}
  void OnEulaOpenFailed() override {}
  void OnEulaShown() override {}
  void OnEulaHidden() override {}
  void OnSkipPressed() override {}
  void OnRetryPressed() override {}
  void OnCancelPressed() override {}
  void OnSelectInstallFolderPressed() override {}
  void OnConsentCheckboxStateChanged(bool) override {}
  void OnScreenShown(SplashPage, bool) override {}
  void OnScreenImageAdded(SplashPage) override {}
  void OnSomethingWrongPopupShown(const std::string&) override {}

  std::vector<std::string> exits;
};

TEST(SplashObserverRelayTest, RequestedExitNamesThePageLastShown) {
  SplashObserverRelay relay;
  relay.requestExit("SIGTERM");  // no controller yet: nothing to tell
  ExitRecorder controller;
  relay.setTarget(controller);
  relay.requestExit("SIGTERM");
  relay.OnScreenShown(SplashPage::START, true);
  relay.OnScreenShown(SplashPage::PROGRESS, false);
  relay.requestExit("SIGHUP");
  relay.OnExitButtonPressed(SplashPage::WAIT, "USER");
  EXPECT_EQ(controller.exits, (std::vector<std::string>{"0 SIGTERM", "4 SIGHUP", "5 USER"}));
}

}  // namespace
}  // namespace Orvane
