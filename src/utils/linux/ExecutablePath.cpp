/*
 * Returns the path of the running executable as UTF-8 text and logs each result.
 */
#include "src/utils/ExecutablePath.h"

#include <glog/logging.h>

#include "platform/os/AppLocations.h"

namespace Orvane::Util {

std::string GetExecutablePath() {
  const std::string path = Core::AppLocations::ExecutablePath().utf8string();
  LOG(INFO) << "Executable path result: \"" << path << "\"";
  return path;
}

}  // namespace Orvane::Util
