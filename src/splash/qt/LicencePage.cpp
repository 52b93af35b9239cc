/*
 * Shows the licence in a read-only, scrollable box above two buttons that run the handlers given
 * to the constructor. The text and the button titles start empty and arrive through the setters.
 * The box's style sheet is rebuilt from the page's palette at construction, with each new licence
 * and on a palette change, so the text colour follows the theme.
 */
#include "src/splash/qt/LicencePage.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "src/splash/qt/PageGeometry.h"
#include "src/splash/qt/PixelFont.h"

namespace Orvane {

namespace {

constexpr int kMargin = 24;
constexpr int kButtonWidth = 93;
constexpr int kButtonHeight = 30;
constexpr int kButtonGap = 8;
constexpr int kButtonsY = 32;

QPushButton* Button(QWidget* parent, const char* name, int x) {
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  button->setFont(PixelFont(13));
  button->setGeometry(FlipY(x, kButtonsY, kButtonWidth, kButtonHeight));
  return button;
}

}  // namespace

LicencePage::LicencePage(std::function<void()> onOk, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent) {
  setObjectName("licencePage");
  setFixedSize(kPageWidth, kPageHeight);

  text_ = new QPlainTextEdit(this);
  text_->setObjectName("licenceText");
  text_->setReadOnly(true);
  text_->setTextInteractionFlags(Qt::NoTextInteraction);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text_->setFont(PixelFont(11));
  text_->setGeometry(FlipY(kMargin, 80, kPageWidth - 2 * kMargin, kPageHeight - 80 - kMargin));

  // Centres the pair: (640 - 186 - 8) / 2 = 223, so the second button starts at 324 and ends at
  // 417, again 223 from the right edge.
  const int firstX = (kPageWidth - 2 * kButtonWidth - kButtonGap) / 2;
  ok_ = Button(this, "licenceOkButton", firstX);
  back_ = Button(this, "licenceBackButton", firstX + kButtonWidth + kButtonGap);
  // The handlers are called unchecked and an empty std::function throws, so both must be set.
  connect(ok_, &QPushButton::clicked, this, [onOk = std::move(onOk)] { onOk(); });
  connect(back_, &QPushButton::clicked, this, [onBack = std::move(onBack)] { onBack(); });
  ApplyAppearance();
}

void LicencePage::SetLicence(const std::string& text) {
  text_->setPlainText(QString::fromStdString(text));
  ApplyAppearance();
}

void LicencePage::SetButtonTitles(const std::string& ok, const std::string& back) {
  ok_->setText(QString::fromStdString(ok));
  back_->setText(QString::fromStdString(back));
}

void LicencePage::changeEvent(QEvent* event) {
  // The style sheet holds a fixed text colour, which would stay at the old theme's value if it
  // were not rebuilt here.
  if (event->type() == QEvent::PaletteChange) ApplyAppearance();
  QWidget::changeEvent(event);
}

// Dark when the window's background is darker than its text.
void LicencePage::ApplyAppearance() {
  const QPalette current = palette();
  // Equal lightness counts as light and gives black text.
  const bool dark =
      current.color(QPalette::Window).lightness() < current.color(QPalette::WindowText).lightness();
  const QString textColour = dark ? "#ffffff" : "#000000";
  text_->setStyleSheet("QPlainTextEdit { color: " + textColour +
                       "; background: transparent; border: 1px solid palette(mid);"
                       " border-radius: 12px; padding: 4px; }");
}

}  // namespace Orvane
