#pragma once

#include <QApplication>
#include <QFont>

namespace Orvane {

// The system font family at a size in pixels, so the fixed layout holds at any screen density.
inline QFont PixelFont(int pixels, QFont::Weight weight = QFont::Normal) {
  QFont font(QApplication::font().family());
  font.setPixelSize(pixels);
  font.setWeight(weight);
  return font;
}

}  // namespace Orvane
