#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace Orvane {

// The licence text with OK and Back buttons. The text is white on a dark palette, black otherwise.
// Main thread only.
class LicencePage final : public QWidget {
 public:
  LicencePage(std::function<void()> onOk, std::function<void()> onBack, QWidget* parent);

  void SetLicence(const std::string& text);
  void SetButtonTitles(const std::string& ok, const std::string& back);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void ApplyAppearance();

  QPlainTextEdit* text_;
  QPushButton* ok_;
  QPushButton* back_;
};

}  // namespace Orvane
