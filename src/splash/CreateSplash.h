#pragma once

#include <memory>

#include "src/splash/ISplash.h"
#include "src/splash/ISplashEventObserver.h"

namespace Orvane {

// The splash window on this platform, built hidden with all its pages, on the main thread (it makes
// the process's QApplication when there is none yet). The observer must outlive the splash.
// Creating it writes LOCALE (the default locale) and INSTALL_FOLDER into Settings.
std::unique_ptr<ISplash> CreateSplash(ISplashEventObserver& observer);

}  // namespace Orvane
