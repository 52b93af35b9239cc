#pragma once

#include <memory>

#include "platform/filesystem/HeldFolder.h"
#include "platform/filesystem/UserFolder.h"

namespace Orvane::Core {

// `folder` held for the rest of the run, one held folder per base and below in the process: the
// first call that finds it (or, with `create`, makes it) checks and holds it as UserFolder::hold
// does; later calls get that folder back without walking or checking its path again, so what the
// path leads to after the check never matters. nullptr when it is missing and not `create`
// (nothing is kept then). A held folder that was removed since is checked and held anew. Throws as
// UserFolder::hold. Safe for concurrent use.
std::shared_ptr<const HeldFolder> HoldForTheRun(const UserFolder& folder, bool create);

}  // namespace Orvane::Core
