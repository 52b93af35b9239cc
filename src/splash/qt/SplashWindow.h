#pragma once

#include <QWidget>
#include <functional>

class QStackedWidget;

namespace Orvane {

class InstallPage;
class LicencePage;
class StartPage;

// The 640 x 440 top-level window holding the three pages in a stack without tabs. Its close button
// never closes it: the click goes to the close handler. Main thread only.
class SplashWindow final : public QWidget {
 public:
  SplashWindow(StartPage* start, InstallPage* install, LicencePage* licence,
               std::function<void()> onCloseRequested);

  void ShowPage(int index);
  void SetCloseButtonEnabled(bool enabled);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QStackedWidget* pages_;
  std::function<void()> onCloseRequested_;
};

}  // namespace Orvane
