#pragma once

#include <map>
#include <string>
#include <vector>

#include "App/AssetFetchManager/ResourceDescriptor.h"
#include "platform/networking/CaseInsensitiveCompare.h"

namespace Orvane::App {

// Decides from the answer headers of a header-only request whether to download. Called on a
// download worker thread; must be thread-safe. An exception fails the one attempt.
class IHeadersValidator {
 public:
  enum class Action : int { Download = 0, Skip = 1, Cancel = 2 };
  // One map per received header set (one per redirect hop), each with ":status:" (the status
  // line), ":code:" and ":reason:" besides the fields.
  using HeaderBlocks =
      std::vector<std::map<std::string, std::string, Networking::CaseInsensitiveCompare>>;

  virtual ~IHeadersValidator() = default;
  virtual Action validate(const ResourceDescriptor* descriptor, const HeaderBlocks& headers) = 0;
};

}  // namespace Orvane::App
