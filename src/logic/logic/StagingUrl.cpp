#include "src/logic/logic/StagingUrl.h"

#include <glog/logging.h>

#include <boost/url/parse.hpp>

#include "platform/networking/LogSafe.h"
#include "src/utils/Utils.h"

namespace Orvane {

std::string StagedUrl(const std::string& url) {
  std::string staged = Util::AppendStagingValue(url);
  if (staged == url) {
    return staged;
  }
  const auto before = boost::urls::parse_uri_reference(url);
  const auto after = boost::urls::parse_uri_reference(staged);
  if (before && after && before->scheme() == after->scheme() &&
      before->has_authority() == after->has_authority() &&
      before->encoded_authority() == after->encoded_authority()) {
    return staged;
  }
  LOG(WARNING) << "Staging rewrite refused, it would change the server of "
               << Core::LogSafeUrl(url);
  return url;
}

}  // namespace Orvane
