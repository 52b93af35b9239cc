#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/filesystem/UserFolder.h"
#include "platform/os/PlistDictionary.h"

// Where the user's preference plists live and how they are named. Names and organizations are
// checked: each must be a plist identifier (PlistDictionary.h), else std::invalid_argument.
namespace Orvane::Util {

// ${XDG_CONFIG_HOME}/Preferences when XDG_CONFIG_HOME is an absolute path, else
// ${HOME}/.config/Preferences (the password database's home folder when HOME is unset), on the
// base it lies below. Not checked.
Core::UserFolder GetPlistFolder();

// GetPlistFolder()'s path once the parts of it that exist are checked (UserFolder::open without
// creating): throws Core::UserFolderRefused when one is a link or another user's.
std::filesystem::path GetPlistDirectory();

// "com.orvane." for the default organization (the empty text), else "com." + name + ".".
std::string GetOrganizationPlistPrefix(const std::string& organizationName);

// ".plist".
std::string GetPlistExtension();

// GetPlistDirectory() / (prefix of the organization + name + extension).
std::filesystem::path GetOrganizationPlistPath(const std::string& name,
                                               const std::string& organizationName);

// PlistDictionary::open, ::create and, for an organization plist, ::openOrEmpty.
std::unique_ptr<PlistDictionary> OpenPlistDictionary(const std::filesystem::path& path);
std::unique_ptr<PlistDictionary> CreatePlistDictionary(const std::filesystem::path& path);
std::unique_ptr<PlistDictionary> OpenOrganizationPlistDictionary(
    const std::string& name, const std::string& organizationName);
std::unique_ptr<PlistDictionary> CreateOrganizationPlistDictionary(
    const std::string& name, const std::string& organizationName);

}  // namespace Orvane::Util
