/*
 * Works out the folder of a preference plist from the environment and, for an organization plist,
 * its file name, then hands both to PlistDictionary, which does the file work. Nothing is cached
 * here: each call derives the folder from the environment again.
 */
#include "platform/os/PreferencePlists.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/filesystem/RunHeldFolders.h"

namespace Orvane::Util {
namespace {

constexpr const char* kDefaultOrganizationPrefix = "com.orvane.";

std::filesystem::path HomeFolder() {
  // An empty HOME counts as unset, as it would give the relative path ".config".
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16 * 1024);
  // getpwuid_r also returns 0 when the user has no entry, leaving `found` null. pw_dir points into
  // `buffer`, so the returned path has to be a copy.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  throw std::runtime_error("Cannot determine the home folder");
}

void CheckIdentifier(const std::string& what, const std::string& text) {
  if (!IsPlistIdentifier(text))
    throw std::invalid_argument("Invalid " + what + " \"" + text + "\"");
}

}  // namespace

Core::UserFolder GetPlistFolder() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome != nullptr && configHome[0] == '/') return {configHome, "Preferences"};
  // "~/.config" is the base itself: the home above it is held to the parents' rule.
  return {HomeFolder() / ".config", "Preferences"};
}

std::shared_ptr<const Core::HeldFolder> HoldPlistFolder(bool create) {
  return Core::HoldForTheRun(GetPlistFolder(), create);
}

std::string GetOrganizationPlistPrefix(const std::string& organizationName) {
  // Has to come before the check, which refuses an empty text.
  if (organizationName.empty()) return kDefaultOrganizationPrefix;
  CheckIdentifier("organization name", organizationName);
  return "com." + organizationName + ".";
}

std::string GetPlistExtension() { return ".plist"; }

std::string GetOrganizationPlistName(const std::string& name, const std::string& organizationName) {
  CheckIdentifier("plist name", name);
  // "editor" for the organization "acme" gives "com.acme.editor.plist".
  return GetOrganizationPlistPrefix(organizationName) + name + GetPlistExtension();
}

// Takes the complete file name: no prefix or extension is added, and a missing file throws.
std::unique_ptr<PlistDictionary> OpenPlistDictionary(const std::string& fileName) {
  return PlistDictionary::open(GetPlistFolder(), fileName);
}

std::unique_ptr<PlistDictionary> CreatePlistDictionary(const std::string& fileName) {
  return PlistDictionary::create(GetPlistFolder(), fileName);
}

std::unique_ptr<PlistDictionary> OpenOrganizationPlistDictionary(
    const std::string& name, const std::string& organizationName) {
  // Unlike in OpenPlistDictionary, a missing file is no error here and gives an empty dictionary.
  return PlistDictionary::openOrEmpty(GetPlistFolder(),
                                      GetOrganizationPlistName(name, organizationName));
}

std::unique_ptr<PlistDictionary> CreateOrganizationPlistDictionary(
    const std::string& name, const std::string& organizationName) {
  return PlistDictionary::create(GetPlistFolder(),
                                 GetOrganizationPlistName(name, organizationName));
}

}  // namespace Orvane::Util
