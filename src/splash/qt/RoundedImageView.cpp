/*
 * Paints one stored picture: SetImage replaces it and schedules a repaint, and paintEvent draws
 * nothing while it is null.
 */
#include "src/splash/qt/RoundedImageView.h"

#include <QPainter>
#include <QPainterPath>

namespace Orvane {

RoundedImageView::RoundedImageView(int cornerRadius, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius) {}

void RoundedImageView::SetImage(QImage image) {
  image_ = std::move(image);
  update();
}

void RoundedImageView::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  // StartPage passes a radius of 0 for its icon, which keeps the corners square.
  clip.addRoundedRect(rect(), cornerRadius_, cornerRadius_);
  painter.setClipPath(clip);
  painter.drawImage(rect(), image_);
}

}  // namespace Orvane
