#pragma once

#include <memory>

#include "platform/filesystem/UserFolder.h"
#include "platform/filesystem/UserFolderRefused.h"

namespace Orvane::Test {

// The folder held, or nullptr when it is refused (logged by UserFolder::hold).
inline std::shared_ptr<const Core::HeldFolder> HoldOrNull(const Core::UserFolder& folder,
                                                          bool create = true) {
  try {
    return folder.hold(create);
  } catch (const Core::UserFolderRefused&) {
    return nullptr;
  }
}

}  // namespace Orvane::Test
