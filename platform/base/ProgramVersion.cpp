/*
 * Hands out the program version and build commit as references to function-local statics, which
 * are built on first call and stay valid afterwards.
 */
#include "platform/base/ProgramVersion.h"

#ifndef ORVANE_BUILD_COMMIT
#define ORVANE_BUILD_COMMIT "unknown"
#endif

namespace Orvane::Core {

const std::string& ProgramVersion() {
  static const std::string version = "2.0.0";
  return version;
}

const std::string& BuildCommit() {
  static const std::string commit = ORVANE_BUILD_COMMIT;
  return commit;
}

}  // namespace Orvane::Core
