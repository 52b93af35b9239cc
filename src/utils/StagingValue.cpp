/*
 * Points a URL at a staging folder: with "qa" stored, "h/release/a" becomes "h/staging/qa/a".
 * Inserted text is not searched again.
 */
#include "src/utils/StagingValue.h"

#include <boost/algorithm/string/replace.hpp>

#include "src/utils/Settings.h"

namespace Orvane::Util {

std::string AppendStagingValue(const std::string& url) {
  const auto staging = Settings::Get<std::string>(Settings::STAGING_VALUE, {});
  if (staging.empty()) return url;
  return boost::algorithm::replace_all_copy(url, "release", "staging/" + staging);
}

}  // namespace Orvane::Util
