#pragma once

#include <memory>

#include "src/splash/IMainThread.h"

namespace Orvane {

// The main-thread dispatcher over Qt's application loop. Needs a QApplication; call it, and
// destroy the result, on the thread that runs that application.
std::unique_ptr<IMainThread> CreateQtMainThread();

}  // namespace Orvane
