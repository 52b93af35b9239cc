#pragma once

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "src/splash/qt/QtSplash.h"
#include "tests/support/ScratchFolder.h"

namespace Orvane {

// Starts Qt on its offscreen platform (unless a platform is chosen already) for window tests.
inline void StartOffscreenQt() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  EnsureQtApplication();
}

// The splash window among the top-level widgets; null when there is none.
inline QWidget* FindSplashWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "splashWindow") return widget;
  }
  return nullptr;
}

// Shows the splash window as the program's loop does: the window completes itself (the licence
// page, the icon, the texts placed by their width) in a call its show queued.
inline void ShowSplashWindow(QWidget* window) {
  window->show();
  QCoreApplication::sendPostedEvents(window, QEvent::MetaCall);
}

// A private folder of licence texts, removed with the object.
class LicenceFolder {
 public:
  void Write(const std::string& locale, const std::string& text) const {
    folder_.write(locale + ".txt", text);
  }
  const std::filesystem::path& Path() const { return folder_.path(); }

 private:
  Test::ScratchFolder folder_{"splash"};
};

}  // namespace Orvane
