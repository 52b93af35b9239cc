/*
 * Reads the locale anew for each event, so a language change shows in later events; the current
 * locale is kept only if the translations list it, otherwise the default replaces it.
 */
#include "src/logic/tracker/json/LocaleFiller.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "src/logic/tracker/json/FillerParams.h"
#include "src/utils/Settings.h"
#include "src/utils/Translater.h"

namespace Orvane {

void LocaleFiller::appendParams(Tracking::Instant::Event& event) {
  std::string locale = Settings::CurrentLocale();
  const std::vector<std::string> locales = Translater::GetLocales();
  if (std::find(locales.begin(), locales.end(), locale) == locales.end()) {
    locale = Translater::GetDefaultLocale();
  }
  AddParamIfAbsent(event, "LANGUAGE", std::move(locale));
}

}  // namespace Orvane
