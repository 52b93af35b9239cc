#pragma once

#include <memory>
#include <string>

#include "platform/os/PlistDictionary.h"

namespace Orvane {

// The install environment files in the user's plist folder, all named
// "com.orvane.install_env.<pid>.*" after the installer process they belong to: each runner's
// plist ("com.orvane.install_env.<pid>.<n>.<id>.plist") and the process's owner lock
// ("com.orvane.install_env.<pid>.lock"). From its first plist to its end the process holds that
// lock; the kernel drops it however the process ends, so a lock file that nobody holds is the
// proof that those files were left by an installer that has ended. A process id alone proves
// nothing (it may be reused, or belong to another process namespace). At exit a process removes
// its own files; RemoveEndedInstallEnvironments (IInstallerExecutor.h, defined here) removes those
// of ended installers. All of it goes through the plist folder held for the run
// (Util::HoldPlistFolder), never through its path again; none of it follows a link or uses a plist
// folder that is refused.

// Takes this process's owner lock in the plist folder (once per folder), then creates the
// install environment plist of a runner of the product `name` under a name no other runner uses.
// Throws as Util::CreateOrganizationPlistDictionary does (Core::UserFolderRefused for a plist
// folder that is not the user's); the caller removes the plist. Safe for concurrent use.
std::unique_ptr<Util::PlistDictionary> CreateInstallEnvPlist(const std::string& name);

}  // namespace Orvane
