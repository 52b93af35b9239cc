#include "platform/filesystem/RunHeldFolders.h"

#include <map>
#include <mutex>

namespace Orvane::Core {

std::shared_ptr<const HeldFolder> HoldForTheRun(const UserFolder& folder, bool create) {
  static std::mutex s_guard;
  // Never destroyed: whatever runs at exit may still reach its folders.
  static auto* s_held = new std::map<std::filesystem::path, std::shared_ptr<const HeldFolder>>;
  std::lock_guard lock(s_guard);
  const auto path = folder.path();
  if (const auto found = s_held->find(path); found != s_held->end()) {
    if (!found->second->isGone()) return found->second;
    // Removed while held (a cleaner): checked, made and held anew, as on first use.
    s_held->erase(found);
  }
  auto held = folder.hold(create);
  if (held) s_held->emplace(path, held);
  return held;
}

}  // namespace Orvane::Core
