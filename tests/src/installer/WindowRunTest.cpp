#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "src/logic/logic/InstallerLogic.h"
#include "src/utils/Settings.h"
#include "tests/src/installer/ProgramWindow.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempEnvironment.h"
#include "tools/demo/DemoSite.h"

// The controller with every real part but the program's shell: the download adapter against the
// demo site, the real window (offscreen), the install script runner and the locale persistence.
namespace Orvane {
namespace {

namespace fs = std::filesystem;

// The demo site serves the run; products go to a private install folder.
class WindowRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("QT_QPA_PLATFORM", "offscreen");
    fs::create_directories(installFolder_);
    env_.set("ORVANE_INSTALL_FOLDER", installFolder_.string());
    Settings::Set(Settings::CONFIG_URL, site_.configUrl());
  }
  void TearDown() override { Settings::Unset(Settings::CONFIG_URL); }

  // Ticks the consent box and presses Install once they show; true when it did.
  static bool PressInstall() {
    auto* consent = Orvane::Test::FindInWindow<QCheckBox>("consentCheckBox");
    auto* install = Orvane::Test::FindInWindow<QPushButton>("installButton");
    if (!consent || !install || !consent->isVisible() || consent->isChecked()) return false;
    consent->click();
    install->click();
    return true;
  }

  Orvane::Test::TempEnvironment env_;
  const fs::path installFolder_ = env_.root() / "install";
  Demo::DemoSite site_{Demo::DemoSite::Options{}};
};

TEST_F(WindowRunTest, ServedProductIsShownDownloadedAndInstalledThroughTheWindow) {
  InstallerLogic logic(Orvane::Test::ProgramParts("window-visitor"));
  // The user, on the window's thread: reads the start page, ticks the box and presses Install once
  // they show, and watches the install page.
  std::string version;
  bool installing = false;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (auto* label = Orvane::Test::FindInWindow<QLabel>("versionLabel");
        label && version.empty() && PressInstall()) {
      version = label->text().toStdString();
    }
    // The download's end turns the download bar into the installation's.
    if (auto* bar = Orvane::Test::FindInWindow<QProgressBar>("installationBar"))
      installing |= bar->isVisible();
  });
  user.start(10);
  EXPECT_FALSE(logic.Start()) << "the run ends as installed";

  EXPECT_EQ(version, "Version 2.4.1");
  EXPECT_TRUE(installing) << "the installation's progress never showed";
  for (const auto& [name, content] : Demo::DemoSite::productFiles("framewright")) {
    EXPECT_EQ(Orvane::Test::ReadFile(installFolder_ / "framewright" / name), content) << name;
  }
  EXPECT_NE(
      Orvane::Test::ReadFile(env_.configHome() / "Preferences" / "framewright.plist").find("en_US"),
      std::string::npos);
}

// A runner whose first script finds the product running and whose later ones install it, once
// the gate is open (or its deadline has passed).
class RunningOnceExecutor : public IInstallerExecutor {
 public:
  RunningOnceExecutor(IInstallerExecutorObserver& observer, std::string name, bool running,
                      Orvane::Test::Watched<bool>& gate)
      : observer_(observer), name_(std::move(name)), running_(running), gate_(gate) {}
  ~RunningOnceExecutor() override {
    if (waiting_.joinable()) waiting_.join();
  }
  void Execute() override {
    observer_.OnProcessStarted(name_);
    waiting_ = std::thread([this] {
      if (!running_) gate_.waitUntil([](bool open) { return open; });
      state_ = running_ ? ProcessState::PRODUCT_RUNNING : ProcessState::SUCCESS;
      observer_.OnProcessFinished(name_, state_);
    });
  }
  ProcessState GetState() const override { return state_; }

 private:
  IInstallerExecutorObserver& observer_;
  std::string name_;
  bool running_;
  Orvane::Test::Watched<bool>& gate_;
  std::atomic<ProcessState> state_{ProcessState::NO_RESULT};
  std::thread waiting_;
};

// The alert on screen, if any.
QMessageBox* Alert() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() != "splashWindow") continue;
    for (QMessageBox* box : window->findChildren<QMessageBox*>("splashAlert")) {
      if (box->isVisible()) return box;
    }
  }
  return nullptr;
}

// A product that still runs is asked about once, in the window: its Try Again installs it again and
// no second dialog follows, whose Cancel would end the install the first had restarted.
TEST_F(WindowRunTest, RunningProductIsAskedAboutOnceAndItsTryAgainInstalls) {
  InstallerLogic::Collaborators parts = Orvane::Test::ProgramParts("window-visitor");
  std::atomic<int> runs{0};
  Orvane::Test::Watched<bool> reinstalled;
  parts.createInstallerExecutor = [&](IInstallerExecutorObserver& observer,
                                      const InstallerItem& item) {
    return std::make_unique<RunningOnceExecutor>(observer, item.id, runs++ == 0, reinstalled);
  };
  InstallerLogic logic(std::move(parts));
  // The user answers every alert with Try Again (or its first button) and records its text. The
  // install that Try Again started ends only after the window has shown no alert for a few looks.
  std::vector<std::string> alerts;
  int quietLooks = 0;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (!alerts.empty() && !Alert() && ++quietLooks == 5)
      reinstalled.change([](bool& open) { open = true; });
    PressInstall();
    if (QMessageBox* box = Alert()) {
      alerts.push_back(box->informativeText().toStdString());
      quietLooks = 0;
      QAbstractButton* answer = box->buttons().value(0);
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == "Try Again") answer = button;
      }
      if (answer) answer->click();
    }
  });
  user.start(10);
  EXPECT_FALSE(logic.Start());

  EXPECT_EQ(alerts,
            std::vector<std::string>{"To continue, close Orvane framewright and try again."});
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace Orvane
