#pragma once

#include <QLabel>
#include <functional>

namespace Orvane {

// A one-line plain-text label drawn as a link; a click anywhere on it calls the handler. It never
// opens anything itself.
class LinkLabel final : public QLabel {
 public:
  explicit LinkLabel(QWidget* parent);

  void SetOnClicked(std::function<void()> onClicked) { onClicked_ = std::move(onClicked); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onClicked_;
};

}  // namespace Orvane
