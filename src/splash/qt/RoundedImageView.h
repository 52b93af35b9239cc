#pragma once

#include <QImage>
#include <QWidget>

namespace Orvane {

// Shows a picture stretched to fill the widget on both axes, clipped to rounded corners.
class RoundedImageView final : public QWidget {
 public:
  RoundedImageView(int cornerRadius, QWidget* parent);

  void SetImage(QImage image);
  const QImage& Image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const int cornerRadius_;
  QImage image_;
};

}  // namespace Orvane
