#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "src/install/IInstallerExecutor.h"
#include "src/logic/logic/EventLoop.h"
#include "src/logic/logic/IDownloadAdapter.h"
#include "src/logic/logic/IUrlGenerator.h"
#include "src/logic/logic/InstallerItem.h"
#include "src/logic/tracker/IStatisticsTracker.h"
#include "src/splash/ISplash.h"
#include "src/splash/ISplashEventObserver.h"
#include "src/utils/ILockableSync.h"

namespace Orvane {

// The installer controller. Its state is touched by its own logic thread only, which handles the
// events of its EventLoop one at a time: every callback that arrives on another thread (the
// window's on the main thread, the download manager's, an install runner's waiting thread) is
// posted to that loop as one event; a callback made on the logic thread itself (the window's
// answer to an ISplash call of the controller) is handled at once. It drives the splash window
// through ISplash. When the run ends, install scripts still running are ended before the window
// closes (InstallFlow::StopAll: SIGTERM to each script's process group, SIGKILL 3 s later).
//
// Waiting goes one way: the logic thread may wait for the main thread (IMainThread::RunSync), so
// the main thread waits for the logic thread only once the splash's dispatcher is closed, when
// every RunSync returns false at once: in Start after the window's loop, and in the destructor.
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
  // Main thread. Joins the logic thread if Start has not (after Start's loop, so the dispatcher is
  // closed), then destroys the controller, which blocks while the statistics tracker writes its
  // queued events and finishes at most one request (30 s at most, JsonStatisticsTracker).
  ~InstallerLogic();

  // Main thread. Starts the logic thread, runs the splash window's loop until the logic thread
  // closes it, then joins the logic thread. Returns false when the run ended (installed, cancelled
  // or stopped after failures); true when it could not run: an exception, or a missing part.
  // The join is safe only because the window's loop has ended by then, which closes the splash's
  // dispatcher (IMainThread::RunLoop, also when the loop throws): the logic thread can no longer
  // wait for the main thread. The join lasts as long as the logic thread's step under way: a
  // handler, the visitor identifier's resolution (the first window's gate, 10 s at most, then its
  // 5 s budget), or ending the install scripts still running (about 3 s each at most).
  bool Start();

  // Any thread, at any time while the controller exists: ends the run as closing the window does,
  // reported with the page last shown and `reason`. One made before the run starts ends it once it
  // has started; one made after the end changes nothing.
  void RequestStop(const std::string& reason);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
};

}  // namespace Orvane
