/*
 * Tests SplashCore between two doubles: calls go in through the splash, window work lands in
 * FakeView and callbacks land in RecordingObserver. The test's own thread is the main thread, and
 * a test plays the user through the view's events and the stored alert answers. Calls from the
 * main thread take effect without a running loop; for calls from other threads RunWithWorker runs
 * the loop here while a worker makes them. Settings are shared by the whole process and outlive a
 * splash, so several tests put the default locale back at their end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <typeinfo>

#include "src/splash/MainThread.h"
#include "src/splash/SplashCore.h"
#include "src/utils/Settings.h"
#include "src/utils/Translater.h"
#include "tests/src/splash/RecordingObserver.h"
#include "tests/support/LogCapture.h"

namespace Orvane {
namespace {

using ::testing::ElementsAre;

// Records what the splash asks of the window; every call must come on the main thread.
class FakeView : public ISplashView {
 public:
  explicit FakeView(std::thread::id mainId) : mainId_(mainId) {}

  // Does not go through Touch, so neither calls nor offMainCalls counts it.
  void SetEvents(ISplashViewEvents* value) override { events = value; }
  // The comma operator runs Touch first, so the call is counted and its thread checked before the
  // value is stored.
  void SetWindowTitle(const std::string& value) override { Touch(), title = value; }
  void SetTexts(const Texts& value) override { Touch(), texts = value; }
  // licenceLoads goes up even when the text is the same, which lets a test tell a reload from no
  // call.
  void SetLicence(const std::string& value) override { Touch(), licence = value, ++licenceLoads; }
  void SetLanguages(const std::vector<std::string>& names, int selected) override {
    Touch(), languages = names, selectedLanguage = selected;
  }
  void ShowStartControls() override { Touch(), startControlsShown = true; }
  void SetInstallEnabled(bool value) override { Touch(), installEnabled = value; }
  void SetDownloadProgress(int value) override { Touch(), downloadProgress = value; }
  void ShowInstallationProgress() override { Touch(), installing = true; }
  // Accepts whatever bytes come, so the tests can use short strings such as "p" in place of real
  // pictures.
  bool ShowInstallImage(const std::string& bytes) override {
    Touch(), shownImages.push_back(bytes);
    return true;
  }
  void SetCloseButtonEnabled(bool value) override { Touch(), closeEnabled = value; }
  void ShowPage(int index) override { Touch(), page = index; }
  // The answer is stored and not called, so the alert counts as open until the test calls Answer.
  // Both lists grow together: alerts[i] is answered through answers[i].
  void ShowAlert(const Alert& alert, AlertAnswer answer) override {
    Touch(), alerts.push_back(alert), answers.push_back(std::move(answer));
  }
  void ShowWindow() override { Touch(), visible = true; }
  void HideWindow() override { Touch(), visible = false; }

  // Answers the oldest unanswered alert, as the user would, on the main thread.
  void Answer(int code) { answers.at(answered++)(code); }

  ISplashViewEvents* events = nullptr;
  std::string title;
  Texts texts;
  std::string licence;
  int licenceLoads = 0;
  std::vector<std::string> languages;
  // Stays -1 until SetLanguages comes; used as an index in at(), that throws instead of picking a
  // wrong language.
  int selectedLanguage = -1;
  bool startControlsShown = false;
  bool installEnabled = false;
  int downloadProgress = 0;
  bool installing = false;
  std::vector<std::string> shownImages;
  // Empty until the splash first sets the button, so a comparison with false also fails when no
  // call came.
  std::optional<bool> closeEnabled;
  int page = 0;
  std::vector<Alert> alerts;
  std::vector<AlertAnswer> answers;
  // Index of the next alert to answer. Answer moves it on before running the callback, and at()
  // throws std::out_of_range when no alert is left.
  size_t answered = 0;
  bool visible = false;
  // Atomic because the calls it counts come from threads other than the main one. TearDown expects
  // it to be zero.
  std::atomic<int> offMainCalls = 0;
  // Every window call, counted where the test can still read it once the splash and its view
  // are gone.
  const std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

 private:
  int Touch() {
    ++*calls;
    if (std::this_thread::get_id() != mainId_) ++offMainCalls;
    return 0;
  }

  const std::thread::id mainId_;
};

// view_ only borrows the window that splash_ owns, so it dangles once splash_ is reset. Table
// tests call TearDown and SetUp themselves to get a new splash for each case; observer_ is not
// rebuilt by that, so its journal and throwOnStart carry over unless the test clears them.
class SplashCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests expect a window that starts without a version, and a value set earlier in the
    // process would still be there.
    Settings::Unset(Settings::PRODUCT_VERSION);
    auto view = std::make_unique<FakeView>(mainId_);
    // Taken before the move below, after which view is null.
    view_ = view.get();
    // The licence text names the locale it was read in, so a test can see which locale the last
    // read used. "/opt" becomes the install folder setting.
    SplashCore::Environment environment{[] { return "licence in " + Settings::CurrentLocale(); },
                                        "/opt"};
    splash_ = std::make_unique<SplashCore>(observer_, std::make_unique<MainThread>(),
                                           std::move(view), environment);
  }

  void TearDown() override {
    // A test that destroys the splash itself leaves splash_ null, and view_ must not be read then.
    if (splash_) {
      EXPECT_EQ(view_->offMainCalls, 0);
    }
    // The splash goes before the version is unset, so that change no longer reaches its window.
    splash_.reset();
    Settings::Unset(Settings::PRODUCT_VERSION);
  }

  // Runs the splash on this (main) thread while a worker drives it; the worker closes it.
  void RunWithWorker(const std::function<void()>& work) {
    std::thread worker([&] {
      work();
      // Close ends the loop, so RunSplash returns and the join is reached. It also adds an
      // OnExitButtonPressed line to the journal, on the worker's thread.
      splash_->Close();
    });
    splash_->RunSplash();
    worker.join();
  }

  // Translates into the locale current at the time of the call, so the result changes when a test
  // switches the language.
  std::string Text(TranslaterText key) { return Translater::GetText(key); }

  const std::thread::id mainId_ = std::this_thread::get_id();
  // Declared before splash_, so it is destroyed after the splash that reports to it.
  RecordingObserver observer_;
  FakeView* view_ = nullptr;
  std::unique_ptr<SplashCore> splash_;
};

// Covers what construction alone does: the loop never runs here. The window is filled with texts,
// languages and licence, but it is not shown, its start controls stay hidden and the observer
// hears nothing.
TEST_F(SplashCoreTest, BuildsTheWindowInTheDefaultLocale) {
  const std::string& locale = Translater::GetDefaultLocale();
  EXPECT_EQ(Settings::CurrentLocale(), locale);
  EXPECT_EQ(Settings::Get<boost::filesystem::path>(Settings::INSTALL_FOLDER),
            boost::filesystem::path("/opt"));
  EXPECT_EQ(view_->title, Text(TranslaterText::WINDOW_TITLE));
  ASSERT_EQ(view_->languages.size(), 14u);
  EXPECT_EQ(view_->languages.front(), "Deutsch");
  EXPECT_EQ(view_->languages.back(), "繁體中文");
  EXPECT_EQ(view_->languages.at(view_->selectedLanguage),
            Translater::GetLocalizedText(TranslaterText::LANGUAGE_NAME, locale));
  EXPECT_EQ(view_->texts.install, Text(TranslaterText::INSTALL));
  EXPECT_EQ(view_->texts.status, Text(TranslaterText::INSTALLING));
  EXPECT_EQ(view_->licence, "licence in " + locale);
  EXPECT_FALSE(view_->startControlsShown);
  EXPECT_FALSE(view_->visible);
  EXPECT_TRUE(observer_.Texts().empty());
}

TEST_F(SplashCoreTest, CloseBeforeAnyPageReportsPageZero) {
  RunWithWorker([] {});
  EXPECT_THAT(observer_.Texts(), ElementsAre("OnExitButtonPressed(NONE,USER)"));
  // Close reports on the thread that called it, here the worker.
  EXPECT_NE(observer_.Calls().front().thread, mainId_);
  EXPECT_FALSE(view_->visible);
}

// One script of splash calls with the callbacks and the image bytes given to the window that it
// must produce. Both lists are compared whole and in order, so an extra entry fails as well as a
// missing one.
struct ImageCase {
  const char* name;
  std::function<void(ISplash&)> calls;
  std::vector<std::string> expected;
  std::vector<std::string> shown;
};

// OnScreenShown tells whether the page's image was there when the page was set. A progress image
// that arrives later is announced by OnScreenImageAdded if its page is the current one or its
// default flag was set before; otherwise it is stored without a callback. The window gets the
// bytes only when the image's page is on screen.
TEST_F(SplashCoreTest, PageAndImageNotifications) {
  const ImageCase cases[] = {
      {"start before its image",
       [](ISplash& s) { s.SetPage(ISplash::START); },
       {"OnScreenShown(START,false)"},
       {}},
      {"start after its image",
       [](ISplash& s) {
         // With the image set first, the page reports true. The list of shown images stays empty,
         // because a main image does not go through ShowInstallImage.
         s.SetMainImage("main");
         s.SetPage(ISplash::START);
       },
       {"OnScreenShown(START,true)"},
       {}},
      {"main image with default flag",
       [](ISplash& s) {
         s.SetDefaultMainImage();
         s.SetMainImage("main");
       },
       {"OnScreenImageAdded(START)"},
       {}},
      {"cancel page always has an image",
       [](ISplash& s) { s.SetPage(ISplash::CANCEL); },
       {"OnScreenShown(CANCEL,true)"},
       {}},
      {"progress image on another page without default",
       [](ISplash& s) { s.SetProgressImage(ISplash::PROGRESS, "p"); },
       {},
       {}},
      {"progress image with default while on another page",
       [](ISplash& s) {
         s.SetDefaultProgressImage(ISplash::PROGRESS);
         s.SetProgressImage(ISplash::PROGRESS, "p");
       },
       {"OnScreenImageAdded(PROGRESS)"},
       {}},
      {"progress image on its page",
       [](ISplash& s) {
         s.SetPage(ISplash::PROGRESS);
         s.SetProgressImage(ISplash::PROGRESS, "p");
       },
       {"OnScreenShown(PROGRESS,false)", "OnScreenImageAdded(PROGRESS)"},
       {"p"}},
      {"wait image stored while on progress, shown on wait",
       [](ISplash& s) {
         // The bytes "w" arrive while PROGRESS is on screen, so there is no callback and nothing
         // is drawn. SetPage(WAIT) then finds them, reports true and hands them to the window.
         s.SetPage(ISplash::PROGRESS);
         s.SetProgressImage(ISplash::WAIT, "w");
         s.SetPage(ISplash::WAIT);
       },
       {"OnScreenShown(PROGRESS,false)", "OnScreenShown(WAIT,true)"},
       {"w"}},
      {"image of another page is only stored",
       [](ISplash& s) {
         s.SetPage(ISplash::PROGRESS);
         s.SetProgressImage(ISplash::READY, "r");
       },
       {"OnScreenShown(PROGRESS,false)"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clear comes after TearDown, so nothing the old splash might still report can leak into the
    // next case. The first round replaces the splash that the test framework's own SetUp call
    // made.
    TearDown();
    observer_.Clear();
    SetUp();
    c.calls(*splash_);
    EXPECT_EQ(observer_.Texts(), c.expected);
    EXPECT_EQ(view_->shownImages, c.shown);
  }
}

// Each case lists the percents sent, then the expected download bar and whether the installing
// display is on. Values 0 to 99 move the bar; the others tried, -1, 100 and 250, switch to the
// installing display and leave the bar alone. For {100, 50} the bar goes from 0 to 50 while the
// display and its status text stay on installing.
TEST_F(SplashCoreTest, ProgressDisplay) {
  const std::pair<std::vector<int>, std::pair<int, bool>> cases[] = {
      {{0}, {0, false}}, {{99}, {99, false}},     {{100}, {0, true}},
      {{-1}, {0, true}}, {{100, 50}, {50, true}}, {{5, 250}, {5, true}},
  };
  for (const auto& [percents, expected] : cases) {
    // FakeView never sets installing back to false, so each case needs a new window.
    TearDown();
    SetUp();
    for (int percent : percents) splash_->UpdateProgress(percent);
    EXPECT_EQ(view_->downloadProgress, expected.first) << percents.back();
    EXPECT_EQ(view_->installing, expected.second) << percents.back();
    EXPECT_EQ(view_->texts.status,
              Text(expected.second ? TranslaterText::COPYING_FILES : TranslaterText::INSTALLING));
  }
}

TEST_F(SplashCoreTest, InstallerInfoRevealsControlsAndTranslatesTheVersion) {
  EXPECT_EQ(view_->texts.version, "");
  splash_->UpdateInstallerInfo();
  EXPECT_TRUE(view_->startControlsShown);
  // Revealing the controls does not enable installing; that takes the user's consent, as
  // UserActions shows.
  EXPECT_FALSE(view_->installEnabled);
  std::string unversioned = Text(TranslaterText::PRODUCT_VERSION);
  // Without a version the placeholder is cut out of the text and nothing is put in its place.
  unversioned.erase(unversioned.find("__PRODUCT_VERSION__"),
                    std::string("__PRODUCT_VERSION__").size());
  EXPECT_EQ(view_->texts.version, unversioned);
  // No further splash call is made from here on: the settings changes alone must refresh the
  // version text.
  Settings::Set(Settings::LOCALE, std::string("en-US"));
  Settings::Set(Settings::PRODUCT_VERSION, std::string("1.2.3"));
  EXPECT_EQ(view_->texts.version, "Version 1.2.3");
}

TEST_F(SplashCoreTest, UserActions) {
  splash_->UpdateInstallerInfo();
  view_->events->OnConsentToggled(true);
  EXPECT_TRUE(view_->installEnabled);
  view_->events->OnConsentToggled(false);
  EXPECT_FALSE(view_->installEnabled);
  // Each entry pairs a window event with the page index it must lead to and the single callback it
  // must cause. Accepting the licence on its own page starts the installation just as the install
  // button does.
  const std::pair<void (ISplashViewEvents::*)(), std::pair<int, const char*>> actions[] = {
      {&ISplashViewEvents::OnLicenceLinkClicked, {2, "OnEulaShown()"}},
      {&ISplashViewEvents::OnLicenceBackClicked, {0, "OnEulaHidden()"}},
      {&ISplashViewEvents::OnLicenceOkClicked, {1, "OnStartButtonPressed()"}},
      {&ISplashViewEvents::OnInstallClicked, {1, "OnStartButtonPressed()"}},
  };
  for (const auto& [action, expected] : actions) {
    observer_.Clear();
    (view_->events->*action)();
    EXPECT_EQ(view_->page, expected.first);
    EXPECT_THAT(observer_.Texts(), ElementsAre(expected.second));
  }
}

TEST_F(SplashCoreTest, LanguageChoiceRetranslatesEverything) {
  const auto codes = Translater::GetLocales();
  // The window reports a language by its position in GetLocales(), so the index is looked up by
  // code and does not depend on the order of the list.
  const int german =
      static_cast<int>(std::find(codes.begin(), codes.end(), "de-DE") - codes.begin());
  // Gives the version line something to show after the switch.
  Settings::Set(Settings::PRODUCT_VERSION, std::string("7.1"));
  view_->events->OnLanguageChosen(german);
  EXPECT_EQ(Settings::CurrentLocale(), "de-DE");
  EXPECT_EQ(view_->title, "Willkommen beim Orvane Software-Installationsprogramm");
  EXPECT_EQ(view_->texts.install, "Installieren");
  EXPECT_EQ(view_->texts.version, "Version 7.1");
  EXPECT_EQ(view_->texts.back, "Zurück");
  EXPECT_EQ(view_->licence, "licence in de-DE");
  // The list has 14 languages, so 99 is out of range and must leave the locale as it is.
  view_->events->OnLanguageChosen(99);
  EXPECT_EQ(Settings::CurrentLocale(), "de-DE");
  Settings::Set(Settings::LOCALE, Translater::GetDefaultLocale());
}

// Putting the licence text in again sends its reader back to the top: only a new locale does it.
TEST_F(SplashCoreTest, LicenceIsReadAgainOnALocaleChangeOnly) {
  const std::pair<const char*, std::function<void()>> refreshes[] = {
      {"installer information", [&] { splash_->UpdateInstallerInfo(); }},
      {"download progress", [&] { splash_->UpdateProgress(30); }},
      {"installing display", [&] { splash_->UpdateProgress(100); }},
      {"product version", [] { Settings::Set(Settings::PRODUCT_VERSION, std::string("2.0")); }},
      {"product name", [] { Settings::Set(Settings::PRODUCT_DISPLAY_NAME, std::string("P")); }},
  };
  for (const auto& [name, refresh] : refreshes) {
    refresh();
    // The one load counted here was made during construction.
    EXPECT_EQ(view_->licenceLoads, 1) << name;
  }
  Settings::Set(Settings::LOCALE, std::string("de-DE"));
  EXPECT_EQ(view_->licenceLoads, 2);
  EXPECT_EQ(view_->licence, "licence in de-DE");
  Settings::Set(Settings::LOCALE, Translater::GetDefaultLocale());
  // TearDown unsets only the version, so the product name has to be removed here.
  Settings::Unset(Settings::PRODUCT_DISPLAY_NAME);
}

TEST_F(SplashCoreTest, CloseButtonState) {
  splash_->SetCloseButtonState(ISplash::DISABLED);
  EXPECT_EQ(view_->closeEnabled, false);
  // A state given as the raw number 2 must not turn the button on.
  splash_->SetCloseButtonState(static_cast<ISplash::ButtonState>(2));
  EXPECT_EQ(view_->closeEnabled, false);
  // While the button is disabled a close request from the window is dropped and no question
  // appears.
  view_->events->OnCloseRequested();
  EXPECT_TRUE(view_->alerts.empty());
  splash_->SetCloseButtonState(ISplash::ENABLED);
  EXPECT_EQ(view_->closeEnabled, true);
}

TEST_F(SplashCoreTest, CloseConfirmation) {
  splash_->SetPage(ISplash::PROGRESS);
  // Drops the OnScreenShown line, so only the answers' callbacks remain.
  observer_.Clear();
  view_->events->OnCloseRequested();
  // Unlike the retry dialog, a second request opens a second question although the first is still
  // open.
  view_->events->OnCloseRequested();
  ASSERT_EQ(view_->alerts.size(), 2u);
  EXPECT_EQ(view_->alerts[0].message, Text(TranslaterText::CANCEL_INSTALLATION_QUESTION));
  EXPECT_EQ(view_->alerts[0].buttons,
            (std::vector<std::string>{Text(TranslaterText::CONTINUE),
                                      Text(TranslaterText::CLOSE_DIALOG_YES)}));
  // Buttons answer by position: 1000 is the first, 1001 the second. Here 1000 continues the
  // installation on the first alert and causes no callback; 1001 then confirms closing on the
  // second.
  view_->Answer(1000);
  EXPECT_TRUE(observer_.Texts().empty());
  view_->Answer(1001);
  EXPECT_THAT(observer_.Texts(), ElementsAre("OnExitButtonPressed(PROGRESS,USER)"));
}

// The dialog comes once in the life of a splash, even after it has been answered. A new splash
// shows it again, which DialogAnswers depends on.
TEST_F(SplashCoreTest, NoConnectionDialogOncePerProcessWithEnglishReason) {
  // A language other than English separates the two texts: the alert follows the locale, while the
  // reason given to the observer stays English.
  Settings::Set(Settings::LOCALE, std::string("de-DE"));
  const std::string reason = "You need to be connected to the Internet to download the program.";
  splash_->ShowNoConnectionError();
  splash_->ShowNoConnectionError();
  ASSERT_EQ(view_->alerts.size(), 1u);
  EXPECT_EQ(view_->alerts[0].style, ISplashView::AlertStyle::Warning);
  EXPECT_EQ(view_->alerts[0].message,
            Translater::GetLocalizedText(TranslaterText::NO_INTERNET, "de-DE"));
  view_->Answer(1000);
  splash_->ShowNoConnectionError();
  EXPECT_EQ(view_->alerts.size(), 1u);
  EXPECT_THAT(observer_.Texts(), ElementsAre("OnSomethingWrongPopupShown(" + reason + ")",
                                             "OnExitButtonPressed(NONE," + reason + ")"));
  Settings::Set(Settings::LOCALE, Translater::GetDefaultLocale());
}

TEST_F(SplashCoreTest, RetryDialogAnswers) {
  // The buttons are try again, skip and cancel, in that order. Skip (1001), cancel (1002) and a
  // dismissal (-1) all end in OnCancelPressed.
  const std::pair<int, const char*> answers[] = {{1000, "OnRetryPressed()"},
                                                 {1001, "OnCancelPressed()"},
                                                 {1002, "OnCancelPressed()"},
                                                 {-1, "OnCancelPressed()"}};
  for (const auto& [answer, callback] : answers) {
    observer_.Clear();
    splash_->ShowRetryDialog("Product", ProcessState::PRODUCT_RUNNING);
    splash_->ShowRetryDialog("Other", ProcessState::PRODUCT_RUNNING);
    // The second request is dropped while the first dialog is open, so each round adds one alert:
    // in round one nothing is answered yet and one alert exists, in round two one is answered and
    // there are two.
    ASSERT_EQ(view_->alerts.size(), view_->answered + 1);
    EXPECT_EQ(view_->alerts.back().buttons,
              (std::vector<std::string>{Text(TranslaterText::TRY_AGAIN), Text(TranslaterText::SKIP),
                                        Text(TranslaterText::CANCEL)}));
    view_->Answer(answer);
    std::vector<std::string> expected{"OnSomethingWrongPopupShown(Retry dialog shown)"};
    if (callback) expected.push_back(callback);
    EXPECT_EQ(observer_.Texts(), expected) << answer;
  }
}

// The reused dialogs keep the button titles of the locale the window was built in; their messages
// take the locale of the moment.
TEST_F(SplashCoreTest, DialogMessagesFollowTheLocaleWhileButtonsKeepTheFirstOne) {
  const std::string& first = Translater::GetDefaultLocale();
  // Picks a locale that differs from the default one; with equal locales the test could not tell
  // the two rules apart.
  const std::string now = first == "de-DE" ? "ja-JP" : "de-DE";
  const auto in = [](const std::string& locale, TranslaterText key) {
    return Translater::GetLocalizedText(key, locale);
  };
  Settings::Set(Settings::LOCALE, now);
  splash_->ShowRetryDialog("Product", ProcessState::INSTALLER_ERROR);
  splash_->ShowNotEnoughDiskSpaceDialog("/opt", 3000000, 0);
  ASSERT_EQ(view_->alerts.size(), 2u);
  EXPECT_EQ(view_->alerts[0].message, in(now, TranslaterText::SOMETHING_WENT_WRONG));
  EXPECT_EQ(view_->alerts[0].buttons,
            (std::vector<std::string>{in(first, TranslaterText::TRY_AGAIN),
                                      in(first, TranslaterText::SKIP),
                                      in(first, TranslaterText::CANCEL)}));
  std::string diskMessage = in(now, TranslaterText::NOT_ENOUGH_SPACE);
  // 18 is the length of the placeholder. With 3000000 bytes required and none available, the
  // figure put in its place is 3.
  diskMessage.replace(diskMessage.find("__REQUIRED_SPACE__"), 18, "3");
  EXPECT_EQ(view_->alerts[1].message, diskMessage);
  EXPECT_EQ(view_->alerts[1].buttons,
            (std::vector<std::string>{in(first, TranslaterText::CANCEL),
                                      in(first, TranslaterText::TRY_AGAIN)}));
  Settings::Set(Settings::LOCALE, first);
}

TEST_F(SplashCoreTest, DiskSpaceFigure) {
  // Each case holds the bytes required, the bytes available and the megabytes shown. A megabyte is
  // 1000000 bytes, the difference is rounded down and the result is at least 1: 5500000 - 1000000
  // gives 4, and 500000 missing bytes give 1. More space available than required must also give 1
  // and not wrap around, which unsigned subtraction would do.
  const std::tuple<unsigned long long, unsigned long long, long long> cases[] = {
      {5500000, 1000000, 4},
      {1500000, 1000000, 1},
      {1000000, 3000000, 1},
      {2999999, 0, 2},
      {0, 0, 1},
      {(1ull << 63) - 1, 0, 9223372036854},
  };
  for (const auto& [required, available, shown] : cases) {
    EXPECT_EQ(SplashCore::RequiredMegabytes(required, available), shown) << required;
  }
}

TEST_F(SplashCoreTest, DiskSpaceDialog) {
  Settings::Set(Settings::LOCALE, std::string("en-US"));
  splash_->SetPage(ISplash::WAIT);
  observer_.Clear();
  splash_->ShowNotEnoughDiskSpaceDialog("/opt", 5500000, 1000000);
  // Dropped because the first dialog is still open, so the message keeps the 4 MB of the first
  // request.
  splash_->ShowNotEnoughDiskSpaceDialog("/opt", 9000000, 0);
  ASSERT_EQ(view_->alerts.size(), 1u);
  EXPECT_EQ(view_->alerts[0].message,
            "There is not enough space on drive. Please free up at least 4 MB and try again");
  // In this dialog cancel is the first button and try again the second, so 1001 means retry here,
  // while 1000 does in the retry dialog.
  view_->Answer(1001);
  EXPECT_THAT(observer_.Texts(), ElementsAre("OnRetryPressed()"));
  splash_->ShowNotEnoughDiskSpaceDialog("/opt", 9000000, 0);
  ASSERT_EQ(view_->alerts.size(), 2u);
  // The page changes while the dialog is open: the exit callback must name the page at the time of
  // the answer, CANCEL, and not the WAIT page it was opened on.
  splash_->SetPage(ISplash::CANCEL);
  observer_.Clear();
  view_->Answer(1000);
  EXPECT_THAT(observer_.Texts(),
              ElementsAre("OnExitButtonPressed(CANCEL,There is not enough space on drive)"));
  Settings::Set(Settings::LOCALE, Translater::GetDefaultLocale());
}

// Each dialog's buttons by code, a dismissal without a button (-1) and a code the dialog has no
// button for: the callbacks that follow, and whether the next request shows the dialog again.
TEST_F(SplashCoreTest, DialogAnswers) {
  const std::string offline = "OnExitButtonPressed(WAIT," +
                              Translater::GetLocalizedText(TranslaterText::NO_INTERNET, "en-US") +
                              ")";
  const std::string noSpace = "OnExitButtonPressed(WAIT,There is not enough space on drive)";
  const std::string running = "OnExitButtonPressed(WAIT,Program is running dialog cancelled)";
  // The lambdas reach splash_ and view_ through the fixture, so after each SetUp they act on the
  // new splash and one map serves the whole table.
  const std::map<std::string, std::function<void()>> open = {
      {"retry", [&] { splash_->ShowRetryDialog("P", ProcessState::INSTALLER_ERROR); }},
      {"disk", [&] { splash_->ShowNotEnoughDiskSpaceDialog("/opt", 5000000, 0); }},
      {"running", [&] { splash_->ShowProgramIsRunningDialog("P"); }},
      {"close", [&] { view_->events->OnCloseRequested(); }},
      {"offline", [&] { splash_->ShowNoConnectionError(); }},
      {"already", [&] { splash_->ShowInstallerAlreadyRunningDialog(""); }},
  };
  struct Case {
    const char* dialog;
    int answer;
    std::vector<std::string> callbacks;
    // Whether asking for the same dialog after its answer opens it again. Only the offline dialog
    // says no.
    bool showsAgain;
  };
  const Case cases[] = {
      {"retry", 1000, {"OnRetryPressed()"}, true},
      {"retry", 1001, {"OnCancelPressed()"}, true},
      {"retry", 1002, {"OnCancelPressed()"}, true},
      {"retry", -1, {"OnCancelPressed()"}, true},
      {"disk", 1000, {noSpace}, true},
      {"disk", 1001, {"OnRetryPressed()"}, true},
      {"disk", -1, {noSpace}, true},
      {"disk", 1002, {noSpace}, true},
      {"running", 1000, {"OnRetryPressed()"}, true},
      {"running", 1001, {running}, true},
      {"running", -1, {running}, true},
      {"close", 1000, {}, true},
      {"close", 1001, {"OnExitButtonPressed(WAIT,USER)"}, true},
      {"close", -1, {}, true},
      {"offline", 1000, {offline}, false},
      {"offline", -1, {offline}, false},
      {"already", 1000, {}, true},
      {"already", -1, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dialog) + " " + std::to_string(c.answer));
    TearDown();
    SetUp();
    splash_->SetPage(ISplash::WAIT);
    open.at(c.dialog)();
    ASSERT_EQ(view_->alerts.size(), 1u);
    // Drops the lines from setting the page and opening the dialog, so only what the answer causes
    // is compared.
    observer_.Clear();
    view_->Answer(c.answer);
    EXPECT_EQ(observer_.Texts(), c.callbacks);
    open.at(c.dialog)();
    // The list keeps answered alerts, so a dialog that opens again makes it two.
    EXPECT_EQ(view_->alerts.size(), c.showsAgain ? 2u : 1u);
  }
}

// The product's install stopped and the close button is off while products install: the dialog
// names the product in the language of the moment and gives the close button back.
TEST_F(SplashCoreTest, ProgramIsRunningDialog) {
  splash_->SetCloseButtonState(ISplash::DISABLED);
  Settings::Set(Settings::LOCALE, std::string("de-DE"));
  // The second request is dropped while this dialog is open, so the message must name the first
  // product.
  splash_->ShowProgramIsRunningDialog("Framewright");
  splash_->ShowProgramIsRunningDialog("Other");
  EXPECT_EQ(view_->closeEnabled, true);
  ASSERT_EQ(view_->alerts.size(), 1u);
  const auto german = [](TranslaterText key) { return Translater::GetLocalizedText(key, "de-DE"); };
  std::string message = german(TranslaterText::INSTALLATION_PAUSED);
  // 17 is the length of the placeholder that the product name replaces.
  message.replace(message.find("__RETRY_PRODUCT__"), 17, "Framewright");
  EXPECT_EQ(view_->alerts[0].message, message);
  // These buttons use the current locale, unlike those of the retry and disk space dialogs, which
  // keep the locale the window was built in.
  EXPECT_EQ(view_->alerts[0].buttons, (std::vector<std::string>{german(TranslaterText::TRY_AGAIN),
                                                                german(TranslaterText::CANCEL)}));
  EXPECT_THAT(observer_.Texts(),
              ElementsAre("OnSomethingWrongPopupShown(Program is running dialog shown)"));
  // Shows that the close button really works again: the request opens the close question as a
  // second alert.
  view_->events->OnCloseRequested();
  EXPECT_EQ(view_->alerts.size(), 2u);
  // Two answers, one for each open alert. The running dialog must be answered before the loop
  // below can show it again.
  view_->Answer(1000);
  view_->Answer(1000);
  for (const auto& locale : Translater::GetLocales()) {
    Settings::Set(Settings::LOCALE, locale);
    splash_->ShowProgramIsRunningDialog("Framewright");
    const std::string& shown = view_->alerts.back().message;
    // Each translation has to contain the product placeholder and leave no other one unfilled; a
    // leftover would show as a double underscore.
    EXPECT_NE(shown.find("Framewright"), std::string::npos) << locale;
    EXPECT_EQ(shown.find("__"), std::string::npos) << locale;
    view_->Answer(1000);
  }
  Settings::Set(Settings::LOCALE, Translater::GetDefaultLocale());
}

TEST_F(SplashCoreTest, AlreadyRunningDialogEveryTime) {
  // This dialog is not limited to one at a time, and its argument does not appear in the message.
  splash_->ShowInstallerAlreadyRunningDialog("ignored");
  splash_->ShowInstallerAlreadyRunningDialog("ignored");
  ASSERT_EQ(view_->alerts.size(), 2u);
  EXPECT_EQ(view_->alerts[0].message, "Installer Already Running Dialog");
  EXPECT_EQ(view_->alerts[0].buttons, std::vector<std::string>{"Ok"});
  EXPECT_THAT(observer_.Texts(),
              ElementsAre("OnSomethingWrongPopupShown(Already running dialog shown)",
                          "OnSomethingWrongPopupShown(Already running dialog shown)"));
}

// Callbacks arrive where the controller expects them: screen notifications on the calling thread,
// the user's actions on the main thread.
TEST_F(SplashCoreTest, CallbackThreads) {
  std::thread::id workerId;
  RunWithWorker([&] {
    workerId = std::this_thread::get_id();
    splash_->SetDefaultProgressImage(ISplash::PROGRESS);
    splash_->SetPage(ISplash::PROGRESS);
    splash_->SetProgressImage(ISplash::PROGRESS, "bytes");
    splash_->UpdateProgress(42);
    // Read on the worker without running the loop further: UpdateProgress must have returned only
    // after the main thread changed the window.
    EXPECT_EQ(view_->downloadProgress, 42);
    splash_->ShowRetryDialog("Product", ProcessState::PRODUCT_RUNNING);
  });
  // The loop is over by now, so the retry callback comes after the exit that Close reported.
  view_->Answer(1000);
  const auto calls = observer_.Calls();
  ASSERT_EQ(calls.size(), 5u);
  // The flag is true for a callback expected on the main thread and false for the worker. The
  // popup line is reported on the main thread although the worker asked for the dialog.
  const std::pair<const char*, bool> expected[] = {
      {"OnScreenShown(PROGRESS,false)", false},
      {"OnScreenImageAdded(PROGRESS)", false},
      {"OnSomethingWrongPopupShown(Retry dialog shown)", true},
      {"OnExitButtonPressed(PROGRESS,USER)", false},
      {"OnRetryPressed()", true},
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].text, expected[i].first);
    EXPECT_EQ(calls[i].thread, expected[i].second ? mainId_ : workerId) << calls[i].text;
  }
}

// A failure inside the loop ends it in order, and everything that comes later returns at once:
// nothing waits for a main thread that no longer runs a loop.
TEST_F(SplashCoreTest, FailureEndsTheLoopAndLateCallsDoNotHang) {
  // An empty text makes the observer throw an int, which carries no message, so the exit reason
  // falls back to "Unknown error".
  const std::pair<std::string, std::string> cases[] = {{"boom", "boom"}, {"", "Unknown error"}};
  for (const auto& [thrown, reason] : cases) {
    TearDown();
    observer_.Clear();
    SetUp();
    observer_.throwOnStart = thrown;
    splash_->SetPage(ISplash::WAIT);
    // The click runs the failing callback before the loop starts. RunSplash must still return,
    // although nobody has called Close.
    view_->events->OnInstallClicked();
    splash_->RunSplash();
    // The main thread sits in join while these calls run, so a call that waited for it would hang
    // the test.
    std::thread late([&] {
      splash_->UpdateProgress(100);
      splash_->SetPage(ISplash::CANCEL);
      splash_->ShowRetryDialog("Product", ProcessState::UNKNOWN_ERROR);
      splash_->Close();
    });
    late.join();
    // Page and close callbacks still reach the observer from the late thread, but the retry dialog
    // is not opened and leaves no popup line.
    EXPECT_THAT(observer_.Texts(),
                ElementsAre("OnScreenShown(WAIT,false)", "OnStartButtonPressed()",
                            "OnExitButtonPressed(WAIT," + reason + ")",
                            "OnScreenShown(CANCEL,true)", "OnExitButtonPressed(CANCEL,USER)"));
    EXPECT_FALSE(view_->installing);
  }
  observer_.throwOnStart.reset();
}

// What fails inside the loop is reported with the exception's run-time type name and its text;
// what is no std::exception has neither and is not reported.
TEST_F(SplashCoreTest, FailureInsideTheLoopIsReportedWithTheExceptionsTypeAndText) {
  // The type name is taken from typeid because its spelling depends on the compiler.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"config vanished",
       {std::string("E TrackException ") + typeid(std::runtime_error).name() +
        ": config vanished"}},
      {"", {}}};
  for (const auto& [thrown, reports] : cases) {
    TearDown();
    observer_.Clear();
    SetUp();
    observer_.throwOnStart = thrown;
    // Has to exist before the click, which is where the exception is thrown.
    Orvane::Test::LogCapture log;
    view_->events->OnInstallClicked();
    splash_->RunSplash();
    EXPECT_EQ(log.linesContaining("TrackException"), reports) << thrown;
  }
  observer_.throwOnStart.reset();
}

// A settings change on another thread only posts its window work: the notifying thread never waits
// for the main thread, which may itself be waiting to notify.
TEST_F(SplashCoreTest, SettingsChangesElsewhereDoNotWaitForTheMainThread) {
  std::thread configuration([] { Settings::Set(Settings::PRODUCT_VERSION, std::string("3.0")); });
  // The main thread waits here without running its loop, so a settings change that waited for the
  // window would never let this join finish.
  configuration.join();
  // The window work is only queued so far; the loop below carries it out, and a new product
  // version also reveals the start controls.
  EXPECT_FALSE(view_->startControlsShown);
  RunWithWorker([] {});
  EXPECT_TRUE(view_->startControlsShown);
}

// Several threads asking for the retry dialog at once still get exactly one.
TEST_F(SplashCoreTest, ConcurrentRetryRequestsShowOneDialog) {
  RunWithWorker([&] {
    std::vector<std::thread> installs;
    for (int i = 0; i < 6; ++i) {
      installs.emplace_back([&, i] {
        splash_->ShowRetryDialog("Product " + std::to_string(i), ProcessState::INSTALLER_ERROR);
      });
    }
    // The worker waits for its threads before RunWithWorker closes the splash, so the six requests
    // are made while the loop still serves them. Nobody answers the dialog, so it stays open and
    // the other five are dropped.
    for (auto& install : installs) install.join();
  });
  EXPECT_EQ(view_->alerts.size(), 1u);
}

// The settings forget a splash that is gone: a change reaches the window while the splash lives,
// and neither its window nor its main thread afterwards.
TEST_F(SplashCoreTest, SettingsAfterDestructionDoNotReachTheSplash) {
  // A shared copy of the counter, which stays readable after the splash has destroyed its window.
  const auto calls = view_->calls;
  const int built = *calls;
  Settings::Set(Settings::PRODUCT_VERSION, std::string("8"));
  EXPECT_GT(*calls, built) << "a change while the splash lives reaches its window";

  splash_.reset();
  // The window died with the splash, so the pointer is cleared; TearDown skips its check because
  // splash_ is null.
  view_ = nullptr;
  const int gone = *calls;
  Settings::Set(Settings::PRODUCT_VERSION, std::string("9"));
  Settings::Set(Settings::LOCALE, Translater::GetDefaultLocale());
  EXPECT_EQ(*calls, gone);
}

// A splash whose making fails (here another settings observer refuses the locale) leaves nothing
// behind that later settings changes could reach.
TEST_F(SplashCoreTest, FailedConstructionLeavesNoObserverBehind) {
  struct RefusingObserver : ISettingsObserver {
    void OnSettingsChanged(Settings::ID id, const std::any&) override {
      if (id == Settings::LOCALE) throw std::runtime_error("locale refused");
    }
  } refusing;
  // The fixture's own splash has to go first, since it would also react to the settings changes
  // below.
  splash_.reset();
  view_ = nullptr;
  auto view = std::make_unique<FakeView>(mainId_);
  // Must be copied before view is moved into the constructor, because the failed construction
  // destroys the window.
  const auto calls = view->calls;
  // Registered before the construction, so the locale the constructor sets reaches this observer
  // and its exception comes out of the constructor.
  Settings::RegisterObserver(&refusing);
  EXPECT_THROW(SplashCore(observer_, std::make_unique<MainThread>(), std::move(view),
                          SplashCore::Environment{}),
               std::runtime_error);
  // Unregistered before the changes below, where the locale would make it throw again, and before
  // it goes out of scope.
  Settings::UnregisterObserver(&refusing);
  // The count is taken after the failure because the constructor may already have used the window;
  // only calls after this point would show an observer left behind.
  const int failed = *calls;
  Settings::Set(Settings::PRODUCT_VERSION, std::string("5"));
  Settings::Set(Settings::LOCALE, Translater::GetDefaultLocale());
  EXPECT_EQ(*calls, failed);
}

}  // namespace
}  // namespace Orvane
