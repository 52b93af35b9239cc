/*
 * Builds the page with the product image above a status line, a percentage and a progress bar. The
 * constructor puts everything at fixed positions, and the setters only change what those widgets
 * show. Two bars share one frame: the download bar is visible first, and ShowInstallationProgress
 * swaps it for the other, with nothing here switching back.
 */
#include "src/splash/qt/InstallPage.h"

#include <QLabel>
#include <QProgressBar>

#include "src/splash/qt/PageGeometry.h"
#include "src/splash/qt/PixelFont.h"
#include "src/splash/qt/RoundedImageView.h"

namespace Orvane {

namespace {

constexpr int kMargin = 24;
constexpr int kImageCornerRadius = 12;

QString PercentText(int percent) { return QString::number(percent) + " %"; }

QProgressBar* Bar(QWidget* parent, const char* name) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  bar->setTextVisible(false);
  // Both bars get this same frame, so just one may be visible at a time. In Qt's coordinates its
  // top is 440 - 50 - 6 = 384.
  bar->setGeometry(FlipY(kMargin, 50, kPageWidth - 2 * kMargin, 6));
  return bar;
}

}  // namespace

InstallPage::InstallPage(QWidget* parent) : QWidget(parent) {
  setObjectName("installPage");
  setFixedSize(kPageWidth, kPageHeight);
  const QFont labelFont = PixelFont(12, QFont::Thin);

  image_ = new RoundedImageView(kImageCornerRadius, this);
  image_->setObjectName("installImage");
  image_->setGeometry(FlipY(kMargin, 80, kPageWidth - 2 * kMargin, kPageHeight - 80 - kMargin));

  status_ = new QLabel(this);
  status_->setObjectName("statusLabel");
  status_->setTextFormat(Qt::PlainText);
  status_->setFont(labelFont);
  // Ends at 24 + 512 = 536, exactly where the percent label starts.
  status_->setGeometry(FlipY(kMargin, kMargin, kPageWidth - 128, 18));

  percent_ = new QLabel(PercentText(0), this);
  percent_->setObjectName("percentLabel");
  percent_->setTextFormat(Qt::PlainText);
  percent_->setFont(labelFont);
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  percent_->setGeometry(FlipY(kPageWidth - 104, kMargin, 80, 18));

  downloadBar_ = Bar(this, "downloadBar");
  downloadBar_->setRange(0, 100);
  downloadBar_->setValue(0);

  installationBar_ = Bar(this, "installationBar");
  // With minimum and maximum both 0, Qt draws a busy indicator instead of a fraction, so this bar
  // needs no value.
  installationBar_->setRange(0, 0);
  installationBar_->hide();
}

void InstallPage::SetStatus(const std::string& text) {
  status_->setText(QString::fromStdString(text));
}

void InstallPage::SetDownloadProgress(int percent) {
  downloadBar_->setValue(percent);
  percent_->setText(PercentText(percent));
}

void InstallPage::ShowInstallationProgress() {
  downloadBar_->hide();
  percent_->hide();
  installationBar_->show();
}

void InstallPage::SetImage(const QImage& image) { image_->SetImage(image); }

}  // namespace Orvane
