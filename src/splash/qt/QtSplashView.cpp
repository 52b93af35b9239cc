/*
 * Forwards the splash's texts, progress and page changes to the window and its pages, and sends
 * user actions back to the observer held in events_. The start and install pages exist from
 * construction. The licence page comes later, so its texts are also kept in members until Complete
 * builds it. Alerts wait in pendingAlerts_ while currentAlert_ is on screen, and the end of one
 * brings up the next.
 */
#include "src/splash/qt/QtSplashView.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "src/splash/qt/InstallPage.h"
#include "src/splash/qt/LicencePage.h"
#include "src/splash/qt/SplashImageDecoder.h"
#include "src/splash/qt/SplashWindow.h"
#include "src/splash/qt/StartPage.h"

namespace Orvane {

namespace {

// An alert's answer is this plus the index of the clicked button: the third button gives 1002.
constexpr int kFirstAnswer = 1000;
constexpr int kNoAnswer = -1;

}  // namespace

// The callback looks at events_ when it runs, not when it is made. The constructor can therefore
// wire the pages before SetEvents is called, and a null observer drops the event.
template <typename Event>
auto QtSplashView::Report(Event event) {
  return [this, event](auto... args) {
    if (events_) (events_->*event)(args...);
  };
}

// The order of AddPage fixes the indices ShowPage takes: start is 0, install is 1, and the licence
// page becomes 2 once built.
QtSplashView::QtSplashView(const std::string& iconPath) {
  StartPage::Actions actions{Report(&ISplashViewEvents::OnInstallClicked),
                             Report(&ISplashViewEvents::OnConsentToggled),
                             Report(&ISplashViewEvents::OnLicenceLinkClicked),
                             Report(&ISplashViewEvents::OnLanguageChosen)};
  window_ = std::make_unique<SplashWindow>(Report(&ISplashViewEvents::OnCloseRequested),
                                           [this] { Complete(); });
  start_ = new StartPage(iconPath, std::move(actions), nullptr);
  install_ = new InstallPage(nullptr);
  window_->AddPage(start_);
  window_->AddPage(install_);
}

QtSplashView::~QtSplashView() {
  // Cleared first, so that nothing the window does while it is torn down reaches the observer.
  events_ = nullptr;
  DropAlerts();
}

void QtSplashView::SetEvents(ISplashViewEvents* events) { events_ = events; }

// Runs after every show of the window and before every page change, so both steps must tolerate
// being repeated.
void QtSplashView::Complete() {
  BuildLicencePage();
  start_->Complete();
}

// The licence page is the last one in the stack.
void QtSplashView::BuildLicencePage() {
  if (licence_ != nullptr) return;
  licence_ = new LicencePage(Report(&ISplashViewEvents::OnLicenceOkClicked),
                             Report(&ISplashViewEvents::OnLicenceBackClicked), nullptr);
  licence_->SetLicence(licenceText_);
  licence_->SetButtonTitles(licenceOk_, licenceBack_);
  window_->AddPage(licence_);
}

void QtSplashView::SetWindowTitle(const std::string& title) {
  window_->setWindowTitle(QString::fromStdString(title));
}

void QtSplashView::SetTexts(const Texts& texts) {
  start_->SetVersion(texts.version);
  start_->SetSelectLanguage(texts.selectLanguage);
  start_->SetInstallTitle(texts.install);
  start_->SetConsentText(texts.acceptEula);
  install_->SetStatus(texts.status);
  licenceOk_ = texts.eulaOk;
  licenceBack_ = texts.back;
  if (licence_ != nullptr) licence_->SetButtonTitles(licenceOk_, licenceBack_);
}

void QtSplashView::SetLicence(const std::string& text) {
  licenceText_ = text;
  if (licence_ != nullptr) licence_->SetLicence(licenceText_);
}

void QtSplashView::SetLanguages(const std::vector<std::string>& names, int selected) {
  start_->SetLanguages(names, selected);
}

void QtSplashView::ShowStartControls() { start_->ShowControls(); }

void QtSplashView::SetInstallEnabled(bool enabled) { start_->SetInstallEnabled(enabled); }

void QtSplashView::SetDownloadProgress(int percent) { install_->SetDownloadProgress(percent); }

void QtSplashView::ShowInstallationProgress() { install_->ShowInstallationProgress(); }

bool QtSplashView::ShowInstallImage(const std::string& bytes) {
  auto image = SplashImageDecoder::Decode(bytes);
  // Undecodable bytes leave the picture already on the install page in place.
  if (!image) return false;
  install_->SetImage(*image);
  return true;
}

void QtSplashView::SetCloseButtonEnabled(bool enabled) { window_->SetCloseButtonEnabled(enabled); }

void QtSplashView::ShowPage(int index) {
  // Page 2 does not exist before this, and the window ignores an index it has no page for.
  Complete();
  window_->ShowPage(index);
}

void QtSplashView::ShowAlert(const Alert& alert, AlertAnswer answer) {
  pendingAlerts_.emplace_back(alert, std::move(answer));
  if (!currentAlert_) ShowNextAlert();
}

void QtSplashView::ShowWindow() {
  window_->show();
  window_->raise();
  window_->activateWindow();
}

// Alerts dropped here, shown or waiting, never get their answer called.
void QtSplashView::HideWindow() {
  DropAlerts();
  window_->hide();
}

// An alert outlives its window otherwise: hiding the window leaves its children on screen.
void QtSplashView::DropAlerts() {
  pendingAlerts_.clear();
  if (!currentAlert_) return;
  // Cuts the finished handler off before the deletion, so that it cannot answer the alert or open
  // another one.
  currentAlert_->disconnect();
  delete currentAlert_;
  currentAlert_ = nullptr;
}

// The first line of a message is its title, the rest its explanation.
void QtSplashView::ShowNextAlert() {
  if (pendingAlerts_.empty()) return;
  // Taken out of the queue before the box is built, since the handler below needs to own the
  // answer until the box finishes.
  auto [alert, answer] = std::move(pendingAlerts_.front());
  pendingAlerts_.pop_front();

  auto* box = new QMessageBox(window_.get());
  box->setObjectName("splashAlert");
  box->setWindowModality(Qt::WindowModal);
  box->setTextFormat(Qt::PlainText);
  box->setIcon(alert.style == AlertStyle::Warning ? QMessageBox::Warning
                                                  : QMessageBox::Information);
  const QString message = QString::fromStdString(alert.message);
  // "A\nB\nC" gives the title "A" and the explanation "B\nC"; without a line break the whole
  // message is the title.
  const auto lineEnd = message.indexOf('\n');
  box->setText(lineEnd < 0 ? message : message.left(lineEnd));
  if (lineEnd >= 0) box->setInformativeText(message.mid(lineEnd + 1));
  // The box makes the explanation's label on demand and leaves it guessing whether the text is
  // markup; every label of the box shows plain text.
  for (QLabel* label : box->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  std::vector<QAbstractButton*> buttons;
  for (const auto& title : alert.buttons) {
    buttons.push_back(box->addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
  }
  if (!buttons.empty()) box->setDefaultButton(static_cast<QPushButton*>(buttons.front()));
  // An index past the last button leaves the choice of escape button to Qt.
  if (alert.dismissButton < buttons.size()) box->setEscapeButton(buttons[alert.dismissButton]);

  currentAlert_ = box;
  QObject::connect(box, &QMessageBox::finished, box,
                   [this, box, buttons, answer = std::move(answer)](int) {
                     // The code comes from the clicked button's position, not from the number the
                     // signal carries. It stays kNoAnswer when no button of the list was clicked.
                     int code = kNoAnswer;
                     for (size_t i = 0; i < buttons.size(); ++i) {
                       if (box->clickedButton() == buttons[i]) code = kFirstAnswer + int(i);
                     }
                     // Cleared before the answer runs, because the answer may call ShowAlert or
                     // HideWindow: the first can then open the next box at once, and the second
                     // does not delete the box whose handler is still running.
                     currentAlert_ = nullptr;
                     // Deferred, as the box is still emitting the signal being handled.
                     box->deleteLater();
                     answer(code);
                     // The answer may already have opened the next alert; a second one must not
                     // come up beside it.
                     if (!currentAlert_) ShowNextAlert();
                   });
  // Returns at once instead of waiting for the user, so ShowAlert does not block its caller.
  box->open();
}

}  // namespace Orvane
