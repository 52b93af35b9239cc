#pragma once

#include <QWidget>
#include <functional>

class QStackedWidget;

namespace Orvane {

// The 640 x 440 top-level window holding its pages in a stack without tabs. Its close button
// never closes it: the click goes to the close handler. `onShown` runs from the event loop after
// each show, the window already on its way to the screen. Main thread only.
class SplashWindow final : public QWidget {
 public:
  SplashWindow(std::function<void()> onCloseRequested, std::function<void()> onShown);

  // The next page's index is the number of pages added before it.
  void AddPage(QWidget* page);
  // An index without a page yet changes nothing.
  void ShowPage(int index);
  void SetCloseButtonEnabled(bool enabled);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QStackedWidget* pages_;
  std::function<void()> onCloseRequested_;
  std::function<void()> onShown_;
};

}  // namespace Orvane
