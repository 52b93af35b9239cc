#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "src/logic/logic/InstallerLogic.h"
#include "src/utils/Settings.h"
#include "tests/src/installer/ProgramWindow.h"
#include "tests/support/TempEnvironment.h"
#include "tools/demo/DemoSite.h"

// The controller with every real part but the program's shell: the download adapter against the
// demo site, the real window (offscreen), the install script runner and the locale persistence.
namespace Orvane {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowRunTest, ServedProductIsShownDownloadedAndInstalledThroughTheWindow) {
  Orvane::Test::TempEnvironment env;
  env.set("QT_QPA_PLATFORM", "offscreen");
  const fs::path installFolder = env.root() / "install";
  fs::create_directories(installFolder);
  env.set("ORVANE_INSTALL_FOLDER", installFolder.string());
  Demo::DemoSite site(Demo::DemoSite::Options{});
  Settings::Set(Settings::CONFIG_URL, site.configUrl());

  InstallerLogic logic(Orvane::Test::ProgramParts("window-visitor"));
  // The user, on the window's thread: reads the start page, ticks the box and presses Install once
  // they show, and watches the install page.
  std::string version;
  bool installing = false;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* consent = Orvane::Test::FindInWindow<QCheckBox>("consentCheckBox");
    auto* install = Orvane::Test::FindInWindow<QPushButton>("installButton");
    if (consent && install && consent->isVisible() && !consent->isChecked()) {
      version = Orvane::Test::FindInWindow<QLabel>("versionLabel")->text().toStdString();
      consent->click();
      install->click();
    }
    // The download's end turns the download bar into the installation's.
    if (auto* bar = Orvane::Test::FindInWindow<QProgressBar>("installationBar"))
      installing |= bar->isVisible();
  });
  user.start(10);
  EXPECT_FALSE(logic.Start()) << "the run ends as installed";
  Settings::Unset(Settings::CONFIG_URL);

  EXPECT_EQ(version, "Version 2.4.1");
  EXPECT_TRUE(installing) << "the installation's progress never showed";
  for (const auto& [name, content] : Demo::DemoSite::productFiles("framewright")) {
    EXPECT_EQ(Read(installFolder / "framewright" / name), content) << name;
  }
  EXPECT_NE(Read(env.configHome() / "Preferences" / "framewright.plist").find("en_US"),
            std::string::npos);
}

}  // namespace
}  // namespace Orvane
