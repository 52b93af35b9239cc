#pragma once

#include <QRect>

namespace Orvane {

// Pages are 640 x 440; their layout is written with the origin at the bottom left, y growing up.
inline constexpr int kPageWidth = 640;
inline constexpr int kPageHeight = 440;

// A frame given from the bottom left of a parent `parentHeight` high, in Qt's top-left coordinates.
inline QRect FlipY(int x, int y, int width, int height, int parentHeight = kPageHeight) {
  return QRect(x, parentHeight - y - height, width, height);
}

}  // namespace Orvane
