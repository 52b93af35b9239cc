/*
 * Cuts tagged values out of the distribution name, which GetTaggedValueFromFilename looks up
 * afresh on each call.
 */
#include "src/utils/DistributionTags.h"

#include <glog/logging.h>

#include "platform/base/Identifier.h"
#include "src/utils/DistributionName.h"

namespace Orvane::Util {

std::string GetVisitorIDTag() { return "_W"; }

std::string GetStagingTag() { return "_STG"; }

std::string GetTaggedValueFromName(const std::string& name, const std::string& tag) {
  const auto start = name.find(tag);
  if (start == std::string::npos) return {};
  // In "Setup_Wabc1_x" the tag "_W" is found at 5, so the value runs from 7 up to the "_" at 11:
  // "abc1".
  const auto valueStart = start + tag.size();
  const auto end = name.find('_', valueStart);
  if (end == std::string::npos) return {};
  std::string value = name.substr(valueStart, end - valueStart);
  // An empty value, as in "_W_", is returned without a warning.
  if (!value.empty() && !IsIdentifier(value)) {
    LOG(WARNING) << "Ignoring the file-name tag " << tag << ": its value is not an identifier";
    return {};
  }
  return value;
}

std::string GetTaggedValueFromFilename(const std::string& tag) {
  return GetTaggedValueFromName(GetDistribName(), tag);
}

}  // namespace Orvane::Util
