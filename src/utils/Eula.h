#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

namespace Orvane::Util {

// The licence text of the current locale ("<LOCALE>.txt"), else of "en-US"; empty when neither can
// be read (logged).
std::string ReadEulaLocalized();
std::string ReadEulaLocalizedFrom(const boost::filesystem::path& folder);

}  // namespace Orvane::Util
