/*
 * Renders the splash window and its dialogs offscreen and saves each state as a PNG named after
 * the locale and the state. EveryPage takes one window through its states in order: loading,
 * language choice and consent, progress, licence, then the dialogs. On the way it checks the icon,
 * the change of locale and that each dialog opens and closes. The version and the locale live in
 * the global Settings, so TearDown resets them before the next locale runs.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QMessageBox>
#include <QPainter>
#include <QPen>
#include <QStackedWidget>
#include <QTest>
#include <filesystem>
#include <functional>

#include "src/splash/qt/QtSplash.h"
#include "src/splash/qt/RoundedImageView.h"
#include "src/utils/Eula.h"
#include "src/utils/Settings.h"
#include "src/utils/Translater.h"
#include "tests/src/splash/RecordingObserver.h"
#include "tests/src/splash/qt/OffscreenQt.h"
#include "tests/support/qt/SplashPicture.h"

namespace Orvane {
namespace {

using Test::SplashPicture;

// A made-up product icon: a rounded square with a light ring, written as a PNG file.
void WriteProductIcon(const std::filesystem::path& path) {
  QImage image(96, 96, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor("#1d3557"));
  painter.drawRoundedRect(image.rect(), 20, 20);
  // A pen 10 wide on a radius of 26 covers radii 21 to 31 around the centre at 48, so the ring
  // stays well inside the 96 pixel square.
  painter.setPen(QPen(QColor("#48cae4"), 10));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QPoint(48, 48), 26, 26);
  painter.end();
  ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

// Every page in four locales, written as PNG files for a person to look at.
class SplashScreenshotsTest : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    StartOffscreenQt();
    std::filesystem::create_directories(SPLASH_SCREENSHOT_DIR);
  }

  void TearDown() override {
    Settings::Unset(Settings::PRODUCT_VERSION);
    Settings::Set(Settings::LOCALE, Translater::GetDefaultLocale());
  }

  static void Save(const QImage& shot, const std::string& name) {
    const std::string path = std::string(SPLASH_SCREENSHOT_DIR) + "/" + name + ".png";
    ASSERT_TRUE(shot.save(QString::fromStdString(path), "PNG")) << path;
    // A rough floor: a picture with next to nothing in it compresses to very little, so 1000 bytes
    // or fewer counts as a failure.
    EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
  }
};

TEST_P(SplashScreenshotsTest, EveryPage) {
  const std::string locale = GetParam();
  RecordingObserver observer;
  // The first member is a callable, so the licence text is read when it is called, not when the
  // environment is built.
  SplashCore::Environment environment{
      [] { return Util::ReadEulaLocalizedFrom(SPLASH_RESOURCES_DIR); }, "/opt"};
  const LicenceFolder folder;
  const auto iconPath = folder.Path() / "icon.png";
  WriteProductIcon(iconPath);
  auto splash = CreateQtSplash(observer, std::move(environment), iconPath.string());
  QWidget* window = FindSplashWindow();
  ASSERT_NE(window, nullptr);
  ShowSplashWindow(window);
  EXPECT_EQ(window->findChild<RoundedImageView*>("productIcon")->Image().size(), QSize(96, 96));
  auto* pages = window->findChild<QStackedWidget*>("pages");

  // This shot has to come before PRODUCT_VERSION is set and UpdateInstallerInfo is called, or the
  // loading state would be gone.
  Save(window->grab().toImage(), locale + "-loading");
  Settings::Set(Settings::PRODUCT_VERSION, std::string("2.4.1"));
  splash->UpdateInstallerInfo();
  auto* languages = window->findChild<QComboBox*>("languageBox");
  // The entry is looked up by the language's name in its own locale. findText gives -1 when there
  // is no such entry.
  const int chosen = languages->findText(
      QString::fromStdString(Translater::GetLocalizedText(TranslaterText::LANGUAGE_NAME, locale)));
  languages->setCurrentIndex(chosen);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
  // has to emit it by hand.
  emit languages->activated(chosen);
  ASSERT_EQ(Settings::CurrentLocale(), locale);
  QTest::mouseClick(window->findChild<QCheckBox*>("consentCheckBox"), Qt::LeftButton);
  Save(window->grab().toImage(), locale + "-start");

  splash->SetPage(ISplash::PROGRESS);
  splash->SetProgressImage(ISplash::PROGRESS, SplashPicture());
  splash->UpdateProgress(37);
  // Switches the stacked widget directly, so the shot does not depend on when the splash itself
  // changes the page.
  pages->setCurrentIndex(1);
  Save(window->grab().toImage(), locale + "-install");
  splash->UpdateProgress(100);
  Save(window->grab().toImage(), locale + "-installing");

  pages->setCurrentIndex(2);
  Save(window->grab().toImage(), locale + "-licence");

  // Each dialog on its own, put away with Escape before the next one comes up.
  const std::pair<const char*, std::function<void()>> dialogs[] = {
      {"retry",
       [&] { splash->ShowRetryDialog("Orvane Framewright", ProcessState::INSTALLER_ERROR); }},
      {"no-connection", [&] { splash->ShowNoConnectionError(); }},
      {"disk-space", [&] { splash->ShowNotEnoughDiskSpaceDialog("/opt", 2500000000, 900000000); }},
      {"already-running", [&] { splash->ShowInstallerAlreadyRunningDialog(""); }},
      {"program-running", [&] { splash->ShowProgramIsRunningDialog("Orvane Framewright"); }},
      {"close-confirmation",
       [&] {
         // Closing the main window must bring up a question first, which the loop below finds like
         // the other alerts.
         QCloseEvent close;
         QCoreApplication::sendEvent(window, &close);
       }},
  };
  const auto visibleAlert = [window]() -> QMessageBox* {
    for (QMessageBox* box : window->findChildren<QMessageBox*>("splashAlert")) {
      if (box->isVisible()) return box;
    }
    return nullptr;
  };
  for (const auto& [name, open] : dialogs) {
    open();
    QMessageBox* alert = visibleAlert();
    ASSERT_NE(alert, nullptr) << name;
    // The alert is a window of its own, so a grab of the main window would not contain it.
    Save(alert->grab().toImage(), locale + "-" + name + "-dialog");
    QTest::keyClick(alert, Qt::Key_Escape);
    // Stops the test here, because an alert still on screen could be taken for the next dialog and
    // saved under the wrong name.
    ASSERT_EQ(visibleAlert(), nullptr) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, SplashScreenshotsTest,
                         ::testing::Values("en-US", "de-DE", "ja-JP", "ru-RU"),
                         [](const auto& info) {
                           // GoogleTest allows no hyphen in a parameter name, so "en-US" becomes
                           // "enUS". Each locale in the list needs a hyphen: without one, erase
                           // would get npos and throw.
                           std::string name = info.param;
                           name.erase(name.find('-'), 1);
                           return name;
                         });

}  // namespace
}  // namespace Orvane
