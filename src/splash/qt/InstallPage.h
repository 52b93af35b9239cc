#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QProgressBar;

namespace Orvane {

class RoundedImageView;

// The product image, the download bar with its percent label, and, once the download is over, the
// installing bar. Main thread only.
class InstallPage final : public QWidget {
 public:
  explicit InstallPage(QWidget* parent);

  void SetStatus(const std::string& text);
  void SetDownloadProgress(int percent);
  void ShowInstallationProgress();
  void SetImage(const QImage& image);

 private:
  RoundedImageView* image_;
  QLabel* status_;
  QLabel* percent_;
  QProgressBar* downloadBar_;
  QProgressBar* installationBar_;
};

}  // namespace Orvane
