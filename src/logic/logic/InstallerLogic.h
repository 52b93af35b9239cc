#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "src/logic/logic/EventLoop.h"
#include "src/logic/logic/IDownloadAdapter.h"
#include "src/logic/logic/IUrlGenerator.h"
#include "src/logic/logic/InstallerItem.h"
#include "src/logic/tracker/IStatisticsTracker.h"
#include "src/splash/ISplash.h"
#include "src/splash/ISplashEventObserver.h"
#include "src/utils/IInstallerExecutor.h"
#include "src/utils/ILockableSync.h"

namespace Orvane {

// The installer controller. Runs on its own logic thread, handling the events of its EventLoop one
// at a time; drives the splash window on the main thread through ISplash. Callbacks from other
// threads (the window's, the install runners' waiting threads) only post events and send
// statistics, so every product record changes on the logic thread. When the run ends, install
// scripts still running are waited for (each runner ends its own) before the window closes.
class InstallerLogic {
 public:
  // The parts the controller works with, made once in its constructor (main thread). The program
  // wires the real ones; tests pass fakes. The download adapter, the URL generator, the splash,
  // the visitor identifier resolution and the instance lock are required. The statistics tracker
  // may be left empty while the program has none: its events are then dropped (logged once).
  struct Collaborators {
    std::function<std::shared_ptr<IDownloadAdapter>(std::shared_ptr<EventLoop>)>
        createDownloadAdapter;
    std::function<std::shared_ptr<IStatisticsTracker>()> createStatisticsTracker;
    std::function<std::unique_ptr<IUrlGenerator>()> createUrlGenerator;
    std::function<std::unique_ptr<ISplash>(ISplashEventObserver&)> createSplash;
    // Resolves the visitor identifier (may block), stores it under VISITOR_ID and returns it.
    std::function<std::string(const std::shared_ptr<IStatisticsTracker>&)> resolveVisitorId;
    // The single-instance lock of the given name.
    std::function<std::unique_ptr<ILockableSync>(const std::string&)> createInstanceLock;

    // Optional parts. The install script runner of one product, reporting to the given observer;
    // while the program has none, a product that reaches its install fails and the run ends with
    // a failure (logged).
    std::function<std::unique_ptr<IInstallerExecutor>(IInstallerExecutorObserver&,
                                                      const InstallerItem&)>
        createInstallerExecutor;
    // Stores the chosen locale (first argument) in the preferences of the product whose id is the
    // second argument; false when it was not written. Empty: never written (logged per install).
    std::function<bool(const std::string&, const std::string&)> setLocale;
    // Free bytes on the volume holding a path, all bits set when unknown. Empty: the system's.
    std::function<std::uint64_t(const boost::filesystem::path&)> availableDiskSpace;
    // Whether the process runs translated on another processor, so that products asking for it
    // are fetched for that processor. Empty: never.
    std::function<bool()> isRunningTranslated;
    // Brings this installer's window to the front. Empty: nothing.
    std::function<void()> bringToFront;
  };

  // Main thread. Creates the controller; the logic thread is not started. Throws
  // std::invalid_argument when a required collaborator is missing.
  explicit InstallerLogic(Collaborators collaborators);
  InstallerLogic(const InstallerLogic&) = delete;
  InstallerLogic& operator=(const InstallerLogic&) = delete;
  // Main thread. Joins the logic thread, then destroys the controller.
  ~InstallerLogic();

  // Main thread. Starts the logic thread, then runs the splash window's loop until the logic thread
  // closes it. Returns false when the run ended (installed, cancelled or stopped after failures);
  // true when it could not run: an exception, or a missing part.
  bool Start();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
};

}  // namespace Orvane
