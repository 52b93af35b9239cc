#pragma once

#include <string>

#include "src/logic/logic/InstallerItem.h"
#include "src/logic/logic/ValidationErrors.h"
#include "src/splash/SplashPage.h"

namespace Orvane {

// What a configuration parse delivers. Every call runs synchronously on the parsing thread, inside
// ConfigParser::ParseConfig or ParseDefaultConfig. Nothing of a configuration's content is
// delivered unless the whole configuration passed validation.
class IConfigParserObserver {
 public:
  virtual ~IConfigParserObserver() = default;

  virtual void OnConfigNameParsed(const std::string& name) = 0;
  // Once per element of "Installers", in array order.
  virtual void OnInstallerParsed(InstallerItem&& item) = 0;
  // Once per present "Splash" item: start, progress, wait, ready.
  virtual void OnSplashImageParsed(SplashPage page, std::string&& url) = 0;
  virtual void OnStatisticsParsed(const std::string& url, const std::string& id,
                                  const std::string& targetApplicationId) = 0;
  virtual void OnConfigParsed(const ValidationErrorsMap& errors) = 0;
  // The downloaded configuration failed; the built-in default is tried next.
  virtual void OnFailedToParseConfig(const ValidationErrorsMap& errors) = 0;
  virtual void OnFailedToParseDefaultConfig(const ValidationErrorsMap& errors) = 0;
  // The last call of a successful parse.
  virtual void OnConfigReady() = 0;
};

}  // namespace Orvane
