#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Orvane::Core {

// Settles the temporary and runtime folders that the run and everything in it (its own folders,
// Qt, the single-instance lock, the scripts it starts) read from the environment. A run started as
// root with the caller's environment kept must make, lock and remove nothing in a folder that the
// caller controls. So TMPDIR (or, while it is unset, the first of TMP, TEMP and TEMPDIR that is
// set, as the file-system libraries look them up) and XDG_RUNTIME_DIR are kept only when the folder
// is there and every folder from "/" down to it belongs to root or the effective user and nobody
// else may write it (a sticky folder such as root's /tmp, or a user's private group, excepted):
// nobody else can then rename or re-point any part of the path, so later readers may use it by
// path. XDG_RUNTIME_DIR must also be the effective user's own and private (0700), as a runtime
// folder is: fixed names go there, which anyone could take first in a shared folder. Otherwise
// TMPDIR becomes `systemTemp`, and XDG_RUNTIME_DIR the run's own
// "<systemTemp>/orvane-runtime-<uid>": made private (0700), or taken only when it is the effective
// user's and private, and kept after the run, since the user's later runs share the lock in it.
// When that cannot be had XDG_RUNTIME_DIR is unset, and each reader falls back to its own per-user
// name in the system's temporary folder. Unset variables stay unset.
//
// Changes the environment: call it first in main, before any other thread starts. Returns one
// line for each refused folder, naming it, the part at fault and what the run uses instead, to be
// logged once as a WARNING when logging has started. Never throws but std::bad_alloc.
std::vector<std::string> SettleRunFolders(const std::filesystem::path& systemTemp = "/tmp");

}  // namespace Orvane::Core
