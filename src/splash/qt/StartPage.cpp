/*
 * Lays out the first page and turns its widgets' signals into the callbacks given in Actions. The
 * page starts with a busy bar and hidden controls, and ShowControls swaps the two. Positions that
 * depend on text width are provisional until Complete measures them; completed_ records that this
 * has happened, so that a later consent text is placed again at once.
 */
#include "src/splash/qt/StartPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "src/splash/qt/LinkLabel.h"
#include "src/splash/qt/PageGeometry.h"
#include "src/splash/qt/PixelFont.h"
#include "src/splash/qt/RoundedImageView.h"
#include "src/splash/qt/SplashImageDecoder.h"

namespace Orvane {

namespace {

constexpr const char* kProductName = "Orvane Framewright";

// The product name is centred in a column of this width starting at kNameColumnX.
constexpr int kNameColumnX = 241;
constexpr int kNameColumnWidth = 222;
// The checkbox, a 6-pixel gap and the link are centred together on x = 320.
constexpr int kConsentCentringWidth = 98;

// Plain text keeps markup characters in a string visible as typed.
QLabel* PlainLabel(QWidget* parent, const char* name, const QFont& font) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setFont(font);
  return label;
}

}  // namespace

StartPage::StartPage(const std::string& iconPath, Actions actions, QWidget* parent)
    : QWidget(parent), iconPath_(iconPath) {
  setObjectName("startPage");
  setFixedSize(kPageWidth, kPageHeight);

  loading_ = new QProgressBar(this);
  loading_->setObjectName("loadingIndicator");
  // An empty range makes Qt show a busy animation instead of a percentage.
  loading_->setRange(0, 0);
  loading_->setTextVisible(false);
  loading_->setGeometry(FlipY(180, 200, 280, 30));

  name_ = PlainLabel(this, "productName", PixelFont(18, QFont::Bold));
  name_->setText(kProductName);

  version_ = PlainLabel(this, "versionLabel", PixelFont(12));

  icon_ = new RoundedImageView(0, this);
  icon_->setObjectName("productIcon");
  // Until the name is measured it takes its whole column: a widget shown without a size of its
  // own is measured by the show.
  PlaceName(kNameColumnWidth);

  languageLabel_ = PlainLabel(this, "languageLabel", PixelFont(12));
  languageLabel_->setGeometry(FlipY(238, 240, 164, 18));

  languages_ = new QComboBox(this);
  languages_->setObjectName("languageBox");
  languages_->setEditable(false);
  languages_->setFont(PixelFont(12));
  languages_->setGeometry(FlipY(238, 198, 164, 34));

  install_ = new QPushButton(this);
  install_->setObjectName("installButton");
  install_->setFont(PixelFont(13));
  // Stays disabled, even after ShowControls, until SetInstallEnabled turns it on.
  install_->setEnabled(false);
  install_->setGeometry(FlipY(270, 132, 100, 34));

  consent_ = new QCheckBox(this);
  consent_->setObjectName("consentCheckBox");
  consent_->setGeometry(FlipY(260, 38, 16, 16));

  consentLink_ = new LinkLabel(this);
  consentLink_->setObjectName("consentLink");
  consentLink_->setFont([&] {
    QFont font = PixelFont(12);
    font.setUnderline(true);
    return font;
  }());

  // A child hidden explicitly stays hidden when its parent is shown, so these wait for
  // ShowControls.
  for (QWidget* hidden : std::initializer_list<QWidget*>{languageLabel_, languages_, install_,
                                                         consent_, consentLink_}) {
    hidden->hide();
  }

  // The lambdas copy their callbacks, because `actions` ends with the constructor. The install,
  // consent and language callbacks must not be empty: calling an empty std::function throws.
  connect(install_, &QPushButton::clicked, this, [install = actions.install] { install(); });
  connect(consent_, &QCheckBox::toggled, this,
          [consent = actions.consent](bool checked) { consent(checked); });
  consentLink_->SetOnClicked(actions.licenceLink);
  // activated comes only from the user's choice, so refilling the box in SetLanguages does not
  // report a language.
  connect(languages_, &QComboBox::activated, this,
          [language = actions.language](int index) { language(index); });
}

void StartPage::SetVersion(const std::string& text) {
  version_->setText(QString::fromStdString(text));
}

void StartPage::SetSelectLanguage(const std::string& text) {
  languageLabel_->setText(QString::fromStdString(text));
}

void StartPage::SetInstallTitle(const std::string& text) {
  install_->setText(QString::fromStdString(text));
}

void StartPage::SetConsentText(const std::string& text) {
  consentLink_->setText(QString::fromStdString(text));
  // Before Complete the text is only stored, which puts off loading the fonts; Complete then
  // places it.
  if (completed_) PlaceConsent();
}

void StartPage::SetLanguages(const std::vector<std::string>& names, int selected) {
  languages_->clear();
  for (const auto& name : names) languages_->addItem(QString::fromStdString(name));
  // An index of -1 leaves the box without a selection.
  languages_->setCurrentIndex(selected);
}

void StartPage::ShowControls() {
  loading_->hide();
  for (QWidget* control : std::initializer_list<QWidget*>{languageLabel_, languages_, install_,
                                                          consent_, consentLink_}) {
    control->show();
  }
}

void StartPage::SetInstallEnabled(bool enabled) { install_->setEnabled(enabled); }

void StartPage::Complete() {
  if (completed_) return;
  completed_ = true;
  // When the file cannot be decoded the icon view keeps its null image and paints nothing.
  if (auto image = SplashImageDecoder::DecodeFile(iconPath_)) icon_->SetImage(*image);
  PlaceName(name_->sizeHint().width());
  PlaceConsent();
}

void StartPage::PlaceName(int nameWidth) {
  // A name 122 wide starts at 241 + (222 - 122) / 2 = 291, which puts the icon at 227. A name
  // wider than the column makes the difference negative and sticks out on both sides. The version
  // starts where the name does but keeps the full column width, so its own text is not measured.
  const int nameX = kNameColumnX + (kNameColumnWidth - nameWidth) / 2;
  name_->setGeometry(FlipY(nameX, 329, nameWidth, 24));
  version_->setGeometry(FlipY(nameX, 307, kNameColumnWidth, 18));
  icon_->setGeometry(FlipY(nameX - 64, 306, 48, 48));
}

void StartPage::PlaceConsent() {
  const int linkWidth = consentLink_->sizeHint().width();
  // For a link 78 wide the offset is (98 - 78) / 2 = 10: the checkbox goes to 270 and the link to
  // 292, ending at 370, so the pair is centred on 320. A link wider than 98 gives a negative
  // offset and moves both to the left. The same offset must go to both, or the gap between them
  // changes.
  const int offset = (kConsentCentringWidth - linkWidth) / 2;
  consentLink_->setGeometry(FlipY(282 + offset, 38, linkWidth, 16));
  consent_->setGeometry(FlipY(260 + offset, 38, 16, 16));
}

}  // namespace Orvane
