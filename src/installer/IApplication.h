#pragma once

#include <memory>

namespace Orvane {

// The application shell: owns the installer controller and runs it.
class IApplication {
 public:
  virtual ~IApplication() = default;
  // Main thread. Returns when the installation has ended: 0 for every ending of the run, 1 when it
  // could not run.
  virtual int Run() = 0;

  // The application of this platform, with its controller constructed. Main thread.
  static std::unique_ptr<IApplication> CreateInstance();
};

}  // namespace Orvane
