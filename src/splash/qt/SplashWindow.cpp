#include "src/splash/qt/SplashWindow.h"

#include <QCloseEvent>
#include <QScreen>
#include <QStackedWidget>

#include "src/splash/qt/PageGeometry.h"

namespace Orvane {

SplashWindow::SplashWindow(std::function<void()> onCloseRequested, std::function<void()> onShown)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      onCloseRequested_(std::move(onCloseRequested)),
      onShown_(std::move(onShown)) {
  setObjectName("splashWindow");
  setFixedSize(kPageWidth, kPageHeight);
  pages_ = new QStackedWidget(this);
  pages_->setObjectName("pages");
  pages_->setGeometry(0, 0, kPageWidth, kPageHeight);
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void SplashWindow::AddPage(QWidget* page) { pages_->addWidget(page); }

void SplashWindow::ShowPage(int index) {
  if (index >= 0 && index < pages_->count()) pages_->setCurrentIndex(index);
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

// The show event comes before the window is mapped; the queued call runs once the loop has sent
// the map request on.
void SplashWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (onShown_) QMetaObject::invokeMethod(this, onShown_, Qt::QueuedConnection);
}

}  // namespace Orvane
