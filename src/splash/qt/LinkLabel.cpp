/*
 * Styles a plain label as a link and runs the stored handler on a left click.
 */
#include "src/splash/qt/LinkLabel.h"

#include <QMouseEvent>

namespace Orvane {

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setCursor(Qt::PointingHandCursor);
  QFont linkFont = font();
  linkFont.setUnderline(true);
  setFont(linkFont);
  QPalette linkPalette = palette();
  linkPalette.setColor(QPalette::WindowText, linkPalette.color(QPalette::Link));
  setPalette(linkPalette);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing the button outside the label cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      onClicked_) {
    onClicked_();
  }
  // Still uses the label, so the handler must not delete it.
  QLabel::mouseReleaseEvent(event);
}

}  // namespace Orvane
