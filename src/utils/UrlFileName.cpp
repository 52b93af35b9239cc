/*
 * Takes a file name from the last segment of a URL and judges by its extension whether a download
 * type may use it.
 */
#include "src/utils/UrlFileName.h"

#include <glog/logging.h>

#include <boost/filesystem/path.hpp>
#include <boost/system/system_error.hpp>

#include "platform/networking/Url.h"

namespace Orvane::Util {

namespace {

bool CanLeaveFolder(const std::string& name) {
  // The explicit length 3 keeps the NUL in the search set; without it the string would end before
  // that character.
  return name == "." || name == ".." ||
         name.find_first_of(std::string("/\\\0", 3)) != std::string::npos;
}

}  // namespace

std::string GetFilenameFromUrl(std::string url) {
  if (!url.empty() && url.back() == '/') url.pop_back();
  const Networking::Url parsed(url, Networking::Url::ParsingMode::Reference);
  if (!parsed.isValid()) {
    throw boost::system::system_error(
        boost::system::errc::make_error_code(boost::system::errc::invalid_argument),
        "Not a URI reference");
  }
  const auto segments = parsed.segments();
  if (segments.empty()) return {};
  std::string name = segments.back();
  if (CanLeaveFolder(name)) {
    LOG(WARNING) << "URL file name could leave its folder; refused";
    return {};
  }
  return name;
}

bool ValidateResourceByExt(const std::string& url, int downloadType) {
  // A refused name comes back empty and so has no extension: types 0 and 1 then reject the URL,
  // while type 2 accepts it.
  const std::string extension =
      boost::filesystem::path(GetFilenameFromUrl(url)).extension().string();
  switch (downloadType) {
    case 0:
      return extension == ".png";
    case 1:
      return extension == ".dmg";
    case 2:
      return true;
    default:
      return false;
  }
}

}  // namespace Orvane::Util
