#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/filesystem/HeldFolder.h"
#include "platform/filesystem/UserFolder.h"
#include "platform/os/PlistDictionary.h"

// Where the user's preference plists live and how they are named. Names and organizations are
// checked: each must be a plist identifier (PlistDictionary.h), else std::invalid_argument.
namespace Orvane::Util {

// ${XDG_CONFIG_HOME}/Preferences when XDG_CONFIG_HOME is an absolute path, else
// ${HOME}/.config/Preferences (the password database's home folder when HOME is unset), on the
// base ${XDG_CONFIG_HOME} or ${HOME}/.config. Not checked.
Core::UserFolder GetPlistFolder();

// GetPlistFolder() as the plists use it: checked once and then held for the run
// (Core::HoldForTheRun). nullptr when it is missing and not `create`; made (0700) when missing and
// `create`. Throws Core::UserFolderRefused when it is refused (logged once, as a WARNING).
std::shared_ptr<const Core::HeldFolder> HoldPlistFolder(bool create);

// "com.orvane." for the default organization (the empty text), else "com." + name + ".".
std::string GetOrganizationPlistPrefix(const std::string& organizationName);

// ".plist".
std::string GetPlistExtension();

// The prefix of the organization + name + extension: a file name in GetPlistFolder().
std::string GetOrganizationPlistName(const std::string& name, const std::string& organizationName);

// PlistDictionary::open, ::create and, for an organization plist, ::openOrEmpty, of the file
// `fileName` in GetPlistFolder().
std::unique_ptr<PlistDictionary> OpenPlistDictionary(const std::string& fileName);
std::unique_ptr<PlistDictionary> CreatePlistDictionary(const std::string& fileName);
std::unique_ptr<PlistDictionary> OpenOrganizationPlistDictionary(
    const std::string& name, const std::string& organizationName);
std::unique_ptr<PlistDictionary> CreateOrganizationPlistDictionary(
    const std::string& name, const std::string& organizationName);

}  // namespace Orvane::Util
