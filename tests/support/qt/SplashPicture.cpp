/*
 * Paints a picture in memory and returns it encoded as PNG, with the variant reduced to an index
 * that selects the gradient's two colours and shifts both shapes.
 */
#include "tests/support/qt/SplashPicture.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <array>

namespace Orvane::Test {

namespace {

constexpr std::array<std::array<const char*, 2>, 4> kColours = {{{"#1d3557", "#48cae4"},
                                                                 {"#264653", "#2a9d8f"},
                                                                 {"#3d405b", "#e07a5f"},
                                                                 {"#1b4332", "#95d5b2"}}};

}  // namespace

std::string SplashPicture(int variant) {
  // In C++ -1 % 4 is -1, so 4 is added before the second modulo: -1 gives 3, 4 gives 0, and the
  // index stays within kColours.
  const int index = ((variant % 4) + 4) % 4;
  QImage image(1184, 672, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, image.width(), image.height());
  gradient.setColorAt(0, QColor(kColours[index][0]));
  gradient.setColorAt(1, QColor(kColours[index][1]));
  painter.fillRect(image.rect(), gradient);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 90));
  // The centre moves from x 260 at index 0 to 620 at index 3, so the circle stays inside the
  // picture.
  painter.drawEllipse(QPoint(260 + 120 * index, 340), 170, 170);
  painter.drawRoundedRect(QRect(640, 180 + 20 * index, 420, 280), 40, 40);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

}  // namespace Orvane::Test
