/*
 * Drives the real splash window on Qt's offscreen platform and checks what it shows, which
 * observer callbacks it makes and on which thread. The fixture writes licence texts, creates the
 * splash, finds its window by object name and shows it. Tests then look up child widgets by name,
 * click them or send events, and compare the window with the calls the recording observer
 * collected. Two tests start a second thread that plays the controller while the main thread sits
 * in RunSplash. Locale, version and display name are settings that outlive a window, so each is
 * put back after use.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <type_traits>

#include "src/splash/qt/QtSplash.h"
#include "src/splash/qt/RoundedImageView.h"
#include "src/utils/Eula.h"
#include "src/utils/Settings.h"
#include "src/utils/Translater.h"
#include "tests/src/splash/RecordingObserver.h"
#include "tests/src/splash/qt/OffscreenQt.h"

namespace Orvane {
namespace {

using ::testing::ElementsAre;

// Encodes a one-colour picture in memory, so tests need no image files. Tests recognise a picture
// by its size afterwards, which is why pictures that follow each other differ in size.
std::string PngBytes(const QSize& size, const QColor& colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // The copy goes by the array's length, so zero bytes inside the PNG survive.
  return bytes.toStdString();
}

// A real splash window on the offscreen platform, driven on the test's thread unless a test runs
// its loop.
class QtSplashTest : public ::testing::Test {
 protected:
  // The application object must exist before any widget does, and SetUp creates widgets for every
  // test.
  static void SetUpTestSuite() { StartOffscreenQt(); }

  // The version is unset before the window is built, so each test begins in the loading state. The
  // licence files also come first, because the splash reads them through the callback given to it.
  void SetUp() override {
    Settings::Unset(Settings::PRODUCT_VERSION);
    licences_.Write("en-US", "English licence text");
    licences_.Write("de-DE", "Deutscher Lizenztext");
    // The lambda holds its own copy of the folder path and reads the texts at each call, so a file
    // rewritten later in a test is seen by the next read.
    SplashCore::Environment environment{
        [folder = licences_.Path()] { return Util::ReadEulaLocalizedFrom(folder.string()); },
        "/opt"};
    splash_ = CreateQtSplash(observer_, std::move(environment), "");
    // Set only after creation: the window is built in the default locale and then switched. Dialog
    // titles fixed at building time therefore stay in the default locale, which FirstLocaleText
    // looks up.
    Settings::Set(Settings::LOCALE, std::string("en-US"));
    window_ = FindSplashWindow();
    ASSERT_NE(window_, nullptr);
    ShowSplashWindow(window_);
  }

  // The splash goes first, so the settings restored after it no longer reach a window. The default
  // locale must be back before the next SetUp builds its window in it.
  void TearDown() override {
    splash_.reset();
    Settings::Unset(Settings::PRODUCT_VERSION);
    Settings::Set(Settings::LOCALE, Translater::GetDefaultLocale());
  }

  // A missing widget is reported by name and the caller gets null. A fatal assertion cannot be
  // used here, because it needs a function that returns void.
  template <typename T>
  T* Find(const char* name) {
    T* widget = window_->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Index 0 is the start page, 1 the install page and 2 the licence page.
  int Page() { return Find<QStackedWidget>("pages")->currentIndex(); }

  // The press and release are delivered before this returns, so tests can check the result on the
  // next line.
  void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

  // The alert on screen; answered ones are hidden until they are deleted.
  QMessageBox* Alert() {
    for (QMessageBox* box : window_->findChildren<QMessageBox*>("splashAlert")) {
      if (box->isVisible()) return box;
    }
    // Tests also compare with null to prove that an answer took the dialog down or that none was
    // opened.
    return nullptr;
  }

  // A button title of the reused dialogs, fixed in the locale the window was built in.
  static std::string FirstLocaleText(TranslaterText key) {
    return Translater::GetLocalizedText(key, Translater::GetDefaultLocale());
  }

  // Titles must match exactly, so "Ok" and "OK" are different buttons. A failure here leaves only
  // this helper, and the calling test goes on.
  void ClickAlertButton(const std::string& title) {
    QMessageBox* box = Alert();
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons()) {
      if (button->text().toStdString() == title) {
        Click(button);
        return;
      }
    }
    FAIL() << "no button " << title;
  }

  // Reads window state from another thread through the main thread, as the controller's thread
  // never may touch widgets itself.
  template <typename F>
  auto OnMain(F read) {
    // Both branches block until the main thread has run the functor. They need its event loop
    // running, and a call from the main thread itself would deadlock. Functors returning void get
    // their own branch, since no variable can hold their result.
    if constexpr (std::is_void_v<decltype(read())>) {
      QMetaObject::invokeMethod(window_, read, Qt::BlockingQueuedConnection);
    } else {
      // The result is default-constructed here and assigned on the main thread. Capturing it by
      // reference is sound because this frame waits for the call to end.
      decltype(read()) value{};
      QMetaObject::invokeMethod(
          window_, [&] { value = read(); }, Qt::BlockingQueuedConnection);
      return value;
    }
  }

  // Members are destroyed in reverse order, so the observer and the licence folder outlive the
  // splash that uses them.
  LicenceFolder licences_;
  RecordingObserver observer_;
  std::unique_ptr<ISplash> splash_;
  // Found, not owned: it has to be looked up again whenever a test creates a new splash.
  QWidget* window_ = nullptr;
  // The fixture is constructed on the thread that runs the tests, which is also the one that runs
  // Qt.
  const std::thread::id mainId_ = std::this_thread::get_id();
};

TEST_F(QtSplashTest, StartPageShowsProductAndVersionThenConsentGatesInstall) {
  EXPECT_EQ(window_->size(), QSize(640, 440));
  EXPECT_EQ(window_->windowTitle().toStdString(), "Welcome to the Orvane Software Installer");
  EXPECT_EQ(Find<QLabel>("productName")->text(), "Orvane Framewright");
  EXPECT_TRUE(Find<QProgressBar>("loadingIndicator")->isVisible());
  EXPECT_FALSE(Find<QComboBox>("languageBox")->isVisible());
  EXPECT_FALSE(Find<QPushButton>("installButton")->isVisible());

  // No call on the splash is made: the window follows the setting by itself and swaps the loading
  // indicator for the controls.
  Settings::Set(Settings::PRODUCT_VERSION, std::string("1.2.3"));
  EXPECT_EQ(Find<QLabel>("versionLabel")->text(), "Version 1.2.3");
  EXPECT_FALSE(Find<QProgressBar>("loadingIndicator")->isVisible());
  auto* languages = Find<QComboBox>("languageBox");
  EXPECT_TRUE(languages->isVisible());
  // Fatal, because the lines below index up to 13, the last of the 14 entries.
  ASSERT_EQ(languages->count(), 14);
  EXPECT_EQ(languages->itemText(0), "Deutsch");
  EXPECT_EQ(languages->itemText(1), "English");
  EXPECT_EQ(languages->itemText(13), "繁體中文");
  // The expected choice is the language of the default locale the window was built in, not of the
  // en-US that SetUp set afterwards.
  EXPECT_EQ(
      languages->currentText().toStdString(),
      Translater::GetLocalizedText(TranslaterText::LANGUAGE_NAME, Translater::GetDefaultLocale()));

  auto* install = Find<QPushButton>("installButton");
  auto* consent = Find<QCheckBox>("consentCheckBox");
  EXPECT_EQ(install->text(), "Install");
  EXPECT_EQ(Find<QLabel>("consentLink")->text(), "I accept the EULA");
  EXPECT_FALSE(install->isEnabled());
  Click(consent);
  EXPECT_TRUE(install->isEnabled());
  Click(consent);
  EXPECT_FALSE(install->isEnabled());
  const auto calls = observer_.Calls();
  // Exactly two calls, one for each click: showing the window and setting the version must report
  // nothing.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "OnConsentCheckboxStateChanged(true)");
  EXPECT_EQ(calls[1].text, "OnConsentCheckboxStateChanged(false)");
  EXPECT_EQ(calls[0].thread, mainId_);
}

TEST_F(QtSplashTest, ButtonsSwitchPagesAndReport) {
  splash_->UpdateInstallerInfo();
  EXPECT_EQ(Find<QPlainTextEdit>("licenceText")->toPlainText(), "English licence text");
  Click(Find<QLabel>("consentLink"));
  EXPECT_EQ(Page(), 2);
  Click(Find<QPushButton>("licenceBackButton"));
  EXPECT_EQ(Page(), 0);
  Click(Find<QLabel>("consentLink"));
  // OK on the licence page starts the install straight away. It reports the start but neither
  // OnEulaHidden nor a consent change, unlike Back, which reports the hiding.
  Click(Find<QPushButton>("licenceOkButton"));
  EXPECT_EQ(Page(), 1);
  EXPECT_THAT(observer_.Texts(), ElementsAre("OnEulaShown()", "OnEulaHidden()", "OnEulaShown()",
                                             "OnStartButtonPressed()"));
  observer_.Clear();
  // Moving the stack directly returns to the start page without a callback, so the second route
  // can be checked alone. The next click reports true, so OK in the licence had left the checkbox
  // clear.
  Find<QStackedWidget>("pages")->setCurrentIndex(0);
  Click(Find<QCheckBox>("consentCheckBox"));
  Click(Find<QPushButton>("installButton"));
  EXPECT_EQ(Page(), 1);
  EXPECT_THAT(observer_.Texts(),
              ElementsAre("OnConsentCheckboxStateChanged(true)", "OnStartButtonPressed()"));
}

TEST_F(QtSplashTest, LanguageChoiceTranslatesEveryPage) {
  splash_->UpdateInstallerInfo();
  auto* languages = Find<QComboBox>("languageBox");
  const int german = languages->findText("Deutsch");
  languages->setCurrentIndex(german);
  // Changing the index in code does not emit activated, which Qt keeps for a choice by the user,
  // so the test emits it by hand.
  emit languages->activated(german);
  EXPECT_EQ(Settings::CurrentLocale(), "de-DE");
  EXPECT_EQ(window_->windowTitle().toStdString(),
            "Willkommen beim Orvane Software-Installationsprogramm");
  EXPECT_EQ(Find<QLabel>("languageLabel")->text(), "Sprache auswählen:");
  EXPECT_EQ(Find<QPushButton>("installButton")->text(), "Installieren");
  EXPECT_EQ(Find<QLabel>("statusLabel")->text().toStdString(),
            "Installation läuft, bitte warten\u2026");
  EXPECT_EQ(Find<QPlainTextEdit>("licenceText")->toPlainText(), "Deutscher Lizenztext");
  EXPECT_EQ(Find<QPushButton>("licenceBackButton")->text(), "Zurück");
  // With no version set, the label keeps only its translated prefix.
  EXPECT_EQ(Find<QLabel>("versionLabel")->text(), "Version ");
}

// The controller's thread drives the window while the main thread runs the loop; each call
// returns once the window shows it.
TEST_F(QtSplashTest, ProgressFromTheControllerThread) {
  // Written by the controller thread and read only after the join, so it needs no lock.
  std::thread::id workerId;
  std::thread controller([&] {
    workerId = std::this_thread::get_id();
    splash_->SetPage(ISplash::PROGRESS);
    splash_->UpdateProgress(42);
    EXPECT_EQ(OnMain([&] { return Find<QLabel>("percentLabel")->text(); }), "42 %");
    EXPECT_EQ(OnMain([&] { return Find<QProgressBar>("downloadBar")->value(); }), 42);
    splash_->UpdateProgress(99);
    EXPECT_EQ(OnMain([&] { return Find<QLabel>("percentLabel")->text(); }), "99 %");
    // At 100 the download is over: the percentage and its bar give way to the installation bar,
    // and the status text changes to copying.
    splash_->UpdateProgress(100);
    // isVisibleTo asks whether the widget would show if its page did, so the answer rests on the
    // widget's own state within the page.
    const auto shownOnItsPage = [&](const char* name) {
      return OnMain([&] { return Find<QWidget>(name)->isVisibleTo(Find<QWidget>("installPage")); });
    };
    EXPECT_TRUE(shownOnItsPage("installationBar"));
    EXPECT_FALSE(shownOnItsPage("downloadBar"));
    EXPECT_FALSE(shownOnItsPage("percentLabel"));
    EXPECT_EQ(OnMain([&] { return Find<QLabel>("statusLabel")->text().toStdString(); }),
              "Copying files, please wait\u2026");
    // Lets RunSplash return on the main thread; without it the test would wait in the loop for
    // good.
    splash_->Close();
  });
  splash_->RunSplash();
  controller.join();
  EXPECT_FALSE(window_->isVisible());
  const auto calls = observer_.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "OnScreenShown(PROGRESS,false)");
  EXPECT_EQ(calls[1].text, "OnExitButtonPressed(PROGRESS,USER)");
  for (const auto& call : calls) EXPECT_EQ(call.thread, workerId) << call.text;

  // The loop has ended by now, so a late update must return instead of waiting for a main thread
  // that no longer answers. Otherwise the join would hang.
  std::thread late([&] { splash_->UpdateProgress(10); });
  late.join();
}

// The controller's thread drives the real window while the user answers on the main thread: the
// screen notifications and the exit of Close arrive on the controller's thread, everything the
// user does and every dialog's report on the main thread.
TEST_F(QtSplashTest, EveryCallbackArrivesOnItsThread) {
  // Looked up in en-US, the locale SetUp leaves in force, because this dialog's text becomes part
  // of the reported callback.
  const std::string noInternet = Translater::GetLocalizedText(TranslaterText::NO_INTERNET, "en-US");
  std::thread::id controllerId;
  std::thread controller([&] {
    controllerId = std::this_thread::get_id();
    // Clicks and answers run on the main thread, like a user's, although the controller thread
    // decides when they happen.
    const auto click = [&](const char* name) { OnMain([&] { Click(Find<QWidget>(name)); }); };
    const auto answer = [&](const std::string& title) { OnMain([&] { ClickAlertButton(title); }); };
    splash_->UpdateInstallerInfo();
    click("consentCheckBox");
    click("consentLink");
    click("licenceBackButton");
    click("installButton");
    splash_->SetDefaultProgressImage(ISplash::PROGRESS);
    splash_->SetPage(ISplash::PROGRESS);
    splash_->SetProgressImage(ISplash::PROGRESS, PngBytes({8, 8}, Qt::green));
    splash_->ShowRetryDialog("Product", ProcessState::INSTALLER_ERROR);
    answer(FirstLocaleText(TranslaterText::TRY_AGAIN));
    splash_->ShowRetryDialog("Product", ProcessState::INSTALLER_ERROR);
    answer(FirstLocaleText(TranslaterText::CANCEL));
    splash_->ShowNotEnoughDiskSpaceDialog("/opt", 3000000, 0);
    answer(FirstLocaleText(TranslaterText::TRY_AGAIN));
    splash_->ShowInstallerAlreadyRunningDialog("");
    answer("Ok");
    splash_->ShowNoConnectionError();
    answer("OK");
    // The event returns with the confirmation still open, so the controller thread can go on and
    // answer it.
    OnMain([&] {
      QCloseEvent close;
      QCoreApplication::sendEvent(window_, &close);
    });
    answer("Yes");
    splash_->Close();
  });
  splash_->RunSplash();
  controller.join();

  // In order of arrival; the flag is true for the main thread and false for the controller's. The
  // disk space dialog adds no entry when it opens, only its answer, and the default image adds
  // none. The last two texts are equal, but the first comes from the user's Yes and the second
  // from Close.
  const std::pair<std::string, bool> expected[] = {
      {"OnConsentCheckboxStateChanged(true)", true},
      {"OnEulaShown()", true},
      {"OnEulaHidden()", true},
      {"OnStartButtonPressed()", true},
      {"OnScreenShown(PROGRESS,false)", false},
      {"OnScreenImageAdded(PROGRESS)", false},
      {"OnSomethingWrongPopupShown(Retry dialog shown)", true},
      {"OnRetryPressed()", true},
      {"OnSomethingWrongPopupShown(Retry dialog shown)", true},
      {"OnCancelPressed()", true},
      {"OnRetryPressed()", true},
      {"OnSomethingWrongPopupShown(Already running dialog shown)", true},
      {"OnSomethingWrongPopupShown(" + noInternet + ")", true},
      {"OnExitButtonPressed(PROGRESS," + noInternet + ")", true},
      {"OnExitButtonPressed(PROGRESS,USER)", true},
      {"OnExitButtonPressed(PROGRESS,USER)", false},
  };
  const auto calls = observer_.Calls();
  // Fatal, so that the loop cannot run past the end of the expected table.
  ASSERT_EQ(calls.size(), std::size(expected));
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].text, expected[i].first);
    EXPECT_EQ(calls[i].thread, expected[i].second ? mainId_ : controllerId) << calls[i].text;
  }
}

// Frames are laid out from the bottom left; the checkbox, a 6-pixel gap and the licence link stay
// centred together on x = 320 whatever the link's length in the chosen language.
TEST_F(QtSplashTest, StartPageGeometry) {
  // Qt counts from the top: 440 - 274 - 34 leaves 132 pixels below the button. Both widgets are
  // centred on 320, as 270 + 100 / 2 and 238 + 164 / 2.
  EXPECT_EQ(Find<QWidget>("installButton")->geometry(), QRect(270, 274, 100, 34));
  EXPECT_EQ(Find<QWidget>("languageBox")->geometry(), QRect(238, 208, 164, 34));
  for (const char* locale : {"en-US", "ru-RU", "de-DE", "ja-JP"}) {
    Settings::Set(Settings::LOCALE, std::string(locale));
    const QRect box = Find<QWidget>("consentCheckBox")->geometry();
    const QRect link = Find<QWidget>("consentLink")->geometry();
    // The 22 pixels are a 16-pixel checkbox and the 6-pixel gap.
    EXPECT_EQ(link.left() - box.left(), 22) << locale;
    // The middle between the checkbox's left edge and the link's right edge; an odd total width
    // puts it half a pixel off, hence the tolerance.
    EXPECT_NEAR((box.left() + link.left() + link.width()) / 2.0, 320.0, 1.0) << locale;
    EXPECT_EQ(box.top(), 440 - 38 - 16) << locale;
  }
}

// The window goes on screen before anything is built, read or measured that only its painting or
// another page needs: the licence page comes with the call its show queued, with the texts given
// before it, and the icon is read and the name placed then; a page switch before that does it at
// once.
TEST_F(QtSplashTest, FirstShowComesBeforeTheLicencePageTheIconAndTheMeasuredTexts) {
  // The fixture's window has already completed itself, so this test needs new ones.
  splash_.reset();
  const auto iconPath = licences_.Path() / "icon.png";
  {
    // The inner block closes the file, so its bytes are on disk before a splash reads the icon.
    std::ofstream icon(iconPath, std::ios::binary);
    icon << PngBytes(QSize(24, 24), Qt::red);
  }
  // The first pass lets the queued call complete the window; the second switches pages before that
  // call has run.
  for (const bool switchFirst : {false, true}) {
    splash_ = CreateQtSplash(observer_, {[] { return std::string("Licence first"); }, "/opt"},
                             iconPath.string());
    window_ = FindSplashWindow();
    ASSERT_NE(window_, nullptr);
    // Plain show instead of ShowSplashWindow, which would run the queued call and hide the state
    // checked next.
    window_->show();
    EXPECT_EQ(window_->findChild<QPlainTextEdit*>("licenceText"), nullptr);
    EXPECT_TRUE(Find<RoundedImageView>("productIcon")->Image().isNull());
    EXPECT_EQ(Find<QLabel>("productName")->width(), 222);
    if (switchFirst) {
      splash_->UpdateInstallerInfo();
      Click(Find<QLabel>("consentLink"));
      EXPECT_EQ(Page(), 2);
    } else {
      QCoreApplication::sendPostedEvents(window_, QEvent::MetaCall);
    }
    EXPECT_EQ(Find<QPlainTextEdit>("licenceText")->toPlainText(), "Licence first") << switchFirst;
    EXPECT_EQ(Find<QPushButton>("licenceBackButton")->text(), "Back") << switchFirst;
    const QRect name = Find<QLabel>("productName")->geometry();
    // The name keeps the centre of its 222-pixel frame, 241 + 111 = 352, once its width is
    // measured. The version label then starts at the same left edge.
    EXPECT_NEAR(name.center().x(), 241 + 222 / 2, 1) << switchFirst;
    EXPECT_EQ(Find<QLabel>("versionLabel")->x(), name.x()) << switchFirst;
    EXPECT_EQ(Find<RoundedImageView>("productIcon")->Image().size(), QSize(24, 24)) << switchFirst;
    // Destroyed before the next pass creates its splash, since the lookup by name returns the
    // first match and could find the old window.
    splash_.reset();
  }
}

// A reader halfway down the licence stays there while the window refreshes its other texts; only a
// new language puts the new licence in from its top.
TEST_F(QtSplashTest, LicenceReaderKeepsThePlaceThroughRefreshes) {
  std::string longText;
  for (int line = 1; line <= 300; ++line) longText += "Clause " + std::to_string(line) + "\n";
  licences_.Write("en-US", longText);
  // Setting the same locale again makes the window take in the rewritten file, which the
  // comparison below confirms.
  Settings::Set(Settings::LOCALE, std::string("en-US"));
  Find<QStackedWidget>("pages")->setCurrentIndex(2);
  auto* text = Find<QPlainTextEdit>("licenceText");
  ASSERT_EQ(text->toPlainText().toStdString(), longText);
  QScrollBar* scroll = text->verticalScrollBar();
  // Guards the test itself: with no room to scroll, the place would be 0 and every later check
  // would hold for nothing. A maximum above 100 puts it at 50 or more.
  ASSERT_GT(scroll->maximum(), 100);
  const int place = scroll->maximum() / 2;
  scroll->setValue(place);

  // None of these refreshes changes the language, so none may put the licence text in again, which
  // would send the scroll bar back to the top.
  splash_->UpdateInstallerInfo();
  splash_->SetPage(ISplash::PROGRESS);
  splash_->UpdateProgress(40);
  splash_->UpdateProgress(100);
  Settings::Set(Settings::PRODUCT_VERSION, std::string("4.2"));
  Settings::Set(Settings::PRODUCT_DISPLAY_NAME, std::string("Product"));
  EXPECT_EQ(scroll->value(), place);

  Settings::Set(Settings::LOCALE, std::string("de-DE"));
  EXPECT_EQ(text->toPlainText(), "Deutscher Lizenztext");
  EXPECT_EQ(scroll->value(), 0);
  // TearDown does not restore this setting, so the test does.
  Settings::Unset(Settings::PRODUCT_DISPLAY_NAME);
}

TEST_F(QtSplashTest, LicenceTextFollowsTheDarkPalette) {
  auto* text = Find<QPlainTextEdit>("licenceText");
  const QPalette light = window_->palette();
  QPalette dark = light;
  dark.setColor(QPalette::Window, QColor("#202020"));
  dark.setColor(QPalette::WindowText, QColor("#f0f0f0"));
  window_->setPalette(dark);
  // The text turns pure white, not the #f0f0f0 given for WindowText: the palette decides between
  // light and dark text rather than passing its colour on.
  EXPECT_EQ(text->palette().color(QPalette::Text), QColor(Qt::white));
  window_->setPalette(light);
  EXPECT_EQ(text->palette().color(QPalette::Text), QColor(Qt::black));
}

TEST_F(QtSplashTest, InstallImageKeepsTheLastGoodPicture) {
  auto* image = Find<RoundedImageView>("installImage");
  splash_->SetPage(ISplash::PROGRESS);
  splash_->SetProgressImage(ISplash::PROGRESS, PngBytes({64, 32}, Qt::red));
  EXPECT_EQ(image->Image().size(), QSize(64, 32));
  // Bytes that do not decode as an image leave the picture on screen as it was.
  splash_->SetProgressImage(ISplash::PROGRESS, "<html>not an image</html>");
  EXPECT_EQ(image->Image().size(), QSize(64, 32));
  // A picture for a page that is not current is kept aside: the view stays at 64 x 32 until
  // SetPage(WAIT) brings up the 10 x 10 one.
  splash_->SetProgressImage(ISplash::WAIT, PngBytes({10, 10}, Qt::blue));
  EXPECT_EQ(image->Image().size(), QSize(64, 32));
  splash_->SetPage(ISplash::WAIT);
  EXPECT_EQ(image->Image().size(), QSize(10, 10));
}

TEST_F(QtSplashTest, RetryDialogAndCloseConfirmation) {
  splash_->SetPage(ISplash::WAIT);
  splash_->ShowRetryDialog("Product", ProcessState::PRODUCT_RUNNING);
  QMessageBox* box = Alert();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Something went wrong");
  EXPECT_EQ(box->informativeText(), "Please try again or contact our Support Center.");
  // Plain text keeps markup in a product name or message from being rendered. Labels without text
  // are passed over.
  for (QLabel* label : box->findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
  }
  std::vector<std::string> titles;
  for (QAbstractButton* button : box->buttons()) titles.push_back(button->text().toStdString());
  // Compared without order, since the platform's style decides how a message box arranges its
  // buttons.
  EXPECT_THAT(titles, ::testing::UnorderedElementsAre(FirstLocaleText(TranslaterText::TRY_AGAIN),
                                                      FirstLocaleText(TranslaterText::SKIP),
                                                      FirstLocaleText(TranslaterText::CANCEL)));
  ClickAlertButton(FirstLocaleText(TranslaterText::SKIP));
  EXPECT_EQ(Alert(), nullptr);

  QCloseEvent close;
  QCoreApplication::sendEvent(window_, &close);
  // The window refuses the close and asks first.
  EXPECT_FALSE(close.isAccepted());
  ClickAlertButton("Continue");
  QCloseEvent closeAgain;
  QCoreApplication::sendEvent(window_, &closeAgain);
  ClickAlertButton("Yes");
  // Yes only reports the exit; the window stays up until the controller closes it.
  EXPECT_TRUE(window_->isVisible());
  // Skip reports OnCancelPressed just as Cancel does, and Continue leaves no trace.
  EXPECT_THAT(
      observer_.Texts(),
      ElementsAre("OnScreenShown(WAIT,false)", "OnSomethingWrongPopupShown(Retry dialog shown)",
                  "OnCancelPressed()", "OnExitButtonPressed(WAIT,USER)"));
}

// Every button of every dialog clicked in the real window, and the two ways of closing a dialog
// without one (the Escape key, the window manager's close): the callbacks that follow.
TEST_F(QtSplashTest, EveryDialogButtonReportsItsAnswer) {
  const std::string noInternet = Translater::GetLocalizedText(TranslaterText::NO_INTERNET, "en-US");
  const std::string offline = "OnExitButtonPressed(WAIT," + noInternet + ")";
  const std::string noSpace = "OnExitButtonPressed(WAIT,There is not enough space on drive)";
  const std::string running = "OnExitButtonPressed(WAIT,Program is running dialog cancelled)";
  const std::string tryAgain = FirstLocaleText(TranslaterText::TRY_AGAIN);
  const std::string cancel = FirstLocaleText(TranslaterText::CANCEL);
  // This and the next value are markers for the loop below, not button titles.
  const std::string escape = "<Escape>";
  const std::string windowClose = "<close>";
  // The functions read the splash and window members when called, so they act on the ones each
  // case has just set up.
  const std::map<std::string, std::function<void()>> open = {
      {"retry", [&] { splash_->ShowRetryDialog("P", ProcessState::INSTALLER_ERROR); }},
      {"disk", [&] { splash_->ShowNotEnoughDiskSpaceDialog("/opt", 5000000, 0); }},
      {"running", [&] { splash_->ShowProgramIsRunningDialog("P"); }},
      {"close",
       [&] {
         QCloseEvent close;
         QCoreApplication::sendEvent(window_, &close);
       }},
      {"offline", [&] { splash_->ShowNoConnectionError(); }},
      {"already", [&] { splash_->ShowInstallerAlreadyRunningDialog(""); }},
  };
  // Retry and disk dialogs carry titles in the default locale, the others are written out in
  // English. Dismissing a dialog counts as its refusing answer: cancel for retry, exit for disk,
  // running and offline. For the close question it means staying, so nothing is reported.
  const std::tuple<const char*, std::string, std::vector<std::string>> cases[] = {
      {"retry", tryAgain, {"OnRetryPressed()"}},
      {"retry", FirstLocaleText(TranslaterText::SKIP), {"OnCancelPressed()"}},
      {"retry", cancel, {"OnCancelPressed()"}},
      {"retry", escape, {"OnCancelPressed()"}},
      {"retry", windowClose, {"OnCancelPressed()"}},
      {"disk", cancel, {noSpace}},
      {"disk", tryAgain, {"OnRetryPressed()"}},
      {"disk", escape, {noSpace}},
      {"disk", windowClose, {noSpace}},
      {"running", "Try Again", {"OnRetryPressed()"}},
      {"running", "Cancel", {running}},
      {"running", escape, {running}},
      {"running", windowClose, {running}},
      {"close", "Continue", {}},
      {"close", "Yes", {"OnExitButtonPressed(WAIT,USER)"}},
      {"close", escape, {}},
      {"close", windowClose, {}},
      {"offline", "OK", {offline}},
      {"offline", escape, {offline}},
      {"offline", windowClose, {offline}},
      {"already", "Ok", {}},
      {"already", escape, {}},
      {"already", windowClose, {}},
  };
  for (const auto& [dialog, button, callbacks] : cases) {
    SCOPED_TRACE(std::string(dialog) + " " + button);
    // Gives each case a new window inside one test; the framework's own TearDown still follows the
    // last case.
    TearDown();
    SetUp();
    splash_->SetPage(ISplash::WAIT);
    open.at(dialog)();
    QMessageBox* box = Alert();
    ASSERT_NE(box, nullptr);
    // Cleared after opening, so that the report of the dialog being shown does not count as an
    // answer.
    observer_.Clear();
    if (button == escape) {
      QTest::keyClick(box, Qt::Key_Escape);
    } else if (button == windowClose) {
      QCloseEvent close;
      QCoreApplication::sendEvent(box, &close);
    } else {
      ClickAlertButton(button);
    }
    EXPECT_EQ(observer_.Texts(), callbacks);
    EXPECT_EQ(Alert(), nullptr);
  }
}

TEST_F(QtSplashTest, OutsideTextsStayPlainText) {
  Settings::Set(Settings::PRODUCT_VERSION, std::string("<b>9</b><img src=x>"));
  EXPECT_EQ(Find<QLabel>("versionLabel")->text(), "Version <b>9</b><img src=x>");
  // The label's text reads the same in either format, so the format is checked on each label to
  // show that the tags are not rendered.
  for (QLabel* label : window_->findChildren<QLabel*>()) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
  }
}

TEST_F(QtSplashTest, CloseButtonState) {
  splash_->SetCloseButtonState(ISplash::DISABLED);
  EXPECT_FALSE(window_->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  // Qt hides a window whose flags change, so it has to be shown again after the switch.
  EXPECT_TRUE(window_->isVisible());
  // A value that is neither ENABLED nor DISABLED leaves the button as it was, here disabled.
  splash_->SetCloseButtonState(static_cast<ISplash::ButtonState>(2));
  EXPECT_FALSE(window_->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  QCloseEvent close;
  QCoreApplication::sendEvent(window_, &close);
  // While the button is disabled, a close request that still arrives opens no confirmation.
  EXPECT_EQ(Alert(), nullptr);
  splash_->SetCloseButtonState(ISplash::ENABLED);
  EXPECT_TRUE(window_->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

// Installs turn the close button off; a product that still runs holds its install open, so its
// dialog gives the button back, and the window can be closed after Try Again too.
TEST_F(QtSplashTest, RunningProductLeavesAWayOut) {
  splash_->SetPage(ISplash::WAIT);
  splash_->SetCloseButtonState(ISplash::DISABLED);
  splash_->ShowProgramIsRunningDialog("Framewright");
  // Opening this dialog alone restores the button; nothing here sets it to ENABLED.
  EXPECT_TRUE(window_->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(window_->isVisible());
  ASSERT_NE(Alert(), nullptr);
  EXPECT_EQ(Alert()->informativeText(), "To continue, close Framewright and try again.");
  // Try Again must not take the button away again, or the close event below would open no
  // confirmation to answer.
  ClickAlertButton("Try Again");
  QCloseEvent close;
  QCoreApplication::sendEvent(window_, &close);
  ClickAlertButton("Yes");
  EXPECT_THAT(observer_.Texts(),
              ElementsAre("OnScreenShown(WAIT,false)",
                          "OnSomethingWrongPopupShown(Program is running dialog shown)",
                          "OnRetryPressed()", "OnExitButtonPressed(WAIT,USER)"));
}

}  // namespace
}  // namespace Orvane
