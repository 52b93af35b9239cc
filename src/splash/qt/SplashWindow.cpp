#include "src/splash/qt/SplashWindow.h"

#include <QCloseEvent>
#include <QScreen>
#include <QStackedWidget>

#include "src/splash/qt/InstallPage.h"
#include "src/splash/qt/LicencePage.h"
#include "src/splash/qt/PageGeometry.h"
#include "src/splash/qt/StartPage.h"

namespace Orvane {

namespace {

constexpr int kPageCount = 3;

}  // namespace

SplashWindow::SplashWindow(StartPage* start, InstallPage* install, LicencePage* licence,
                           std::function<void()> onCloseRequested)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      onCloseRequested_(std::move(onCloseRequested)) {
  setObjectName("splashWindow");
  setFixedSize(kPageWidth, kPageHeight);
  pages_ = new QStackedWidget(this);
  pages_->setObjectName("pages");
  pages_->setGeometry(0, 0, kPageWidth, kPageHeight);
  for (QWidget* page : std::initializer_list<QWidget*>{start, install, licence}) {
    pages_->addWidget(page);
  }
  pages_->setCurrentIndex(0);
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void SplashWindow::ShowPage(int index) {
  if (index >= 0 && index < kPageCount) pages_->setCurrentIndex(index);
}

void SplashWindow::SetCloseButtonEnabled(bool enabled) {
  if (windowFlags().testFlag(Qt::WindowCloseButtonHint) == enabled) return;
  const bool wasVisible = isVisible();
  setWindowFlag(Qt::WindowCloseButtonHint, enabled);
  // Changing the flags hides a window; put it back.
  if (wasVisible) show();
}

void SplashWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (onCloseRequested_) onCloseRequested_();
}

}  // namespace Orvane
