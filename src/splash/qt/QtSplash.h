#pragma once

#include <memory>
#include <string>

#include "src/splash/ISplashEventObserver.h"
#include "src/splash/SplashCore.h"

namespace Orvane {

// The splash on Qt with its environment given: what CreateSplash builds, open to tests and tools.
// Main thread; makes the QApplication when there is none.
std::unique_ptr<ISplash> CreateQtSplash(ISplashEventObserver& observer,
                                        SplashCore::Environment environment,
                                        const std::string& iconPath);

// Makes the process's QApplication when there is none yet; it lives until the process ends.
void EnsureQtApplication();

}  // namespace Orvane
