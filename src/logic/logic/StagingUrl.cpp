/*
 * Rewrites first and compares afterwards, so the check holds whatever the staging value contains;
 * a result that does not parse is refused too.
 */
#include "src/logic/logic/StagingUrl.h"

#include <glog/logging.h>

#include "platform/networking/LogSafe.h"
#include "platform/networking/Url.h"
#include "src/utils/StagingValue.h"

namespace Orvane {

std::string StagedUrl(const std::string& url) {
  std::string staged = Util::AppendStagingValue(url);
  // Unchanged text returns before any parsing, so an invalid URL passes here without a warning.
  if (staged == url) {
    return staged;
  }
  const Networking::Url before(url, Networking::Url::ParsingMode::Reference);
  const Networking::Url after(staged, Networking::Url::ParsingMode::Reference);
  if (before.isValid() && after.isValid() && before.scheme() == after.scheme() &&
      before.hasAuthority() == after.hasAuthority() &&
      before.encodedAuthority() == after.encodedAuthority()) {
    return staged;
  }
  LOG(WARNING) << "Staging rewrite refused, it would change the server of "
               << Core::LogSafeUrl(url);
  return url;
}

}  // namespace Orvane
