#pragma once

#include <chrono>
#include <string>

#include "src/logic/logic/ConfigParser.h"
#include "src/logic/logic/ControllerContext.h"
#include "src/logic/logic/DownloadItem.h"
#include "src/logic/logic/IConfigParserObserver.h"
#include "src/logic/logic/InstallerLogic.h"

namespace Orvane {

class DownloadFlow;

// The controller's handling of the configuration: parsing the downloaded file (or the built-in
// one when it did not come), and the parser's callbacks: each product's download, the splash
// images, the statistics, the validation findings and, once ready, the start page. Runs on the
// controller's logic thread; the parser calls back inside OnFinished and OnFailed.
class ConfigFlow : public IConfigParserObserver {
 public:
  ConfigFlow(ControllerContext& context, DownloadFlow& downloads,
             const InstallerLogic::Collaborators& collaborators,
             std::chrono::steady_clock::time_point constructionTime);
  ConfigFlow(const ConfigFlow&) = delete;
  ConfigFlow& operator=(const ConfigFlow&) = delete;

  // Whether this installer holds the bundle's single-instance lock; when not, nothing is fetched
  // and the run ends once the configuration is read.
  void SetInstanceLocked(bool locked) { singleInstanceLocked_ = locked; }
  // Requests the configuration file from `url`. A URL that the HTTP client's rule in force refuses
  // is never requested: one WARNING names it and the reason, and its failure is posted at once, so
  // the built-in configuration takes over through OnFailed.
  void Download(const std::string& url);
  // The configuration file's download events.
  void OnFinished(const DownloadItem& download);
  void OnFailed(const DownloadItem& download);

  void OnConfigNameParsed(const std::string& name) override;
  void OnInstallerParsed(InstallerItem&& item) override;
  void OnSplashImageParsed(ISplash::Page page, std::string&& url) override;
  void OnStatisticsParsed(const std::string& url, const std::string& id,
                          const std::string& targetApplicationId) override;
  void OnConfigParsed(const ValidationErrorsMap& errors) override;
  void OnFailedToParseConfig(const ValidationErrorsMap& errors) override;
  void OnFailedToParseDefaultConfig(const ValidationErrorsMap& errors) override;
  void OnConfigReady() override;

 private:
  bool TryParseConfig(const DownloadItem& item, Tracking::Instant::Event&& event,
                      bool (ConfigParser::*parse)());
  // Before the built-in configuration takes the place of one that did not come or did not parse.
  void UseBuiltInServersRule();
  // Reports the findings; true when they say the configuration changed.
  bool ProcessConfigParserErrorInfo(const ValidationErrorsMap& errors);

  ControllerContext& context_;
  DownloadFlow& downloads_;
  const InstallerLogic::Collaborators& collaborators_;
  const std::chrono::steady_clock::time_point constructionTime_;
  bool singleInstanceLocked_ = false;
};

}  // namespace Orvane
