#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace Orvane {

class LinkLabel;
class RoundedImageView;

// Product name, version and icon; after the installer information arrives, the language box, the
// Install button and the licence consent. Main thread only.
class StartPage final : public QWidget {
 public:
  struct Actions {
    std::function<void()> install;
    std::function<void(bool)> consent;
    std::function<void()> licenceLink;
    std::function<void(int)> language;
  };

  StartPage(const std::string& iconPath, Actions actions, QWidget* parent);

  void SetVersion(const std::string& text);
  void SetSelectLanguage(const std::string& text);
  void SetInstallTitle(const std::string& text);
  void SetConsentText(const std::string& text);
  void SetLanguages(const std::vector<std::string>& names, int selected);
  void ShowControls();
  void SetInstallEnabled(bool enabled);
  // Reads the icon and places the texts whose place follows their measured width (the name with
  // the version and the icon beside it, the consent): reading an image looks through Qt's image
  // plugins and measuring loads the font database, so the window is shown first. Later consent
  // texts are placed as they come. Does nothing the second time.
  void Complete();

 private:
  // The name `nameWidth` wide centred in its column, the version and the icon beside it.
  void PlaceName(int nameWidth);
  void PlaceConsent();

  QLabel* name_;
  QLabel* version_;
  RoundedImageView* icon_;
  QLabel* languageLabel_;
  QComboBox* languages_;
  QPushButton* install_;
  QCheckBox* consent_;
  LinkLabel* consentLink_;
  QProgressBar* loading_;
  const std::string iconPath_;
  bool completed_ = false;
};

}  // namespace Orvane
