/*
 * Loads the licence text for the current locale from a folder, with en-US as the second choice.
 */
#include "src/utils/Eula.h"

#include <glog/logging.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <sstream>

#include "src/utils/Resources.h"
#include "src/utils/Settings.h"

namespace Orvane::Util {

namespace {

const char* const kFallbackEulaLocale = "en-US";

// Sets `text` only on success. An empty file counts as success, so the caller does not go on to
// the fallback.
bool ReadEula(const boost::filesystem::path& file, std::string& text) {
  boost::system::error_code ec;
  if (!boost::filesystem::is_regular_file(file, ec)) {
    LOG(INFO) << "Can't find EULA file '" << file.string() << "'";
    return false;
  }
  std::ifstream in(file.string(), std::ios::binary);
  if (!in) {
    LOG(INFO) << "Unable to open EULA file '" << file.string() << "'";
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

}  // namespace

std::string ReadEulaLocalizedFrom(const boost::filesystem::path& folder) {
  std::string text;
  if (ReadEula(folder / (Settings::CurrentLocale() + ".txt"), text)) return text;
  // Skips a second try at the file that has just failed. If the fallback fails too, `text` is
  // still empty and is returned so.
  if (Settings::CurrentLocale() != kFallbackEulaLocale) {
    ReadEula(folder / (std::string(kFallbackEulaLocale) + ".txt"), text);
  }
  return text;
}

std::string ReadEulaLocalized() { return ReadEulaLocalizedFrom(GetResourcesPath()); }

}  // namespace Orvane::Util
