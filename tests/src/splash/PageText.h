#pragma once

#include <string>

#include "src/splash/SplashPage.h"

namespace Orvane {

// A page as test journals write it: its name, or NONE for a value without one.
inline std::string PageText(SplashPage page) {
  const auto name = PageName(page);
  return name.empty() ? std::string("NONE") : std::string(name);
}

}  // namespace Orvane
