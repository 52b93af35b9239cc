/*
 * Writes one entry into a bundle's preference plist, then opens the file again and compares what
 * it finds with the value meant to be stored. The arguments are checked before a path is built,
 * the folder is looked up next, and the file is touched last. The exit code in the log stands for
 * the write step alone.
 */
#include "src/utils/LocalePersistence.h"

#include <glog/logging.h>

#include <exception>
#include <optional>

#include "platform/filesystem/UserFolder.h"
#include "platform/os/PlistDictionary.h"
#include "platform/os/PreferencePlists.h"
#include "src/utils/TextConversions.h"

namespace Orvane::Util {

namespace {

constexpr const char* kLocaleKey = "locale";
// The exit codes the log lines report, as the preferences tool gives them.
constexpr int kWriteSucceeded = 0;
constexpr int kWriteFailed = 1;

// Without a line break find gives npos, and substr then returns the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

bool SetLocale(const std::string& locale, const std::string& bundleId) {
  LOG(INFO) << "for bundleId: " << bundleId << " SetLocale called with locale: " << locale;
  if (bundleId.empty() || locale.empty()) return false;
  // The identifier comes from the downloaded configuration and names a file.
  if (!IsPlistIdentifier(bundleId)) {
    LOG(WARNING) << "Locale not stored: \"" << bundleId << "\" is not a bundle identifier";
    return false;
  }
  // Declared outside the try so that the folder outlives it; empty until GetPlistFolder returns.
  std::optional<Core::UserFolder> found;
  try {
    found = GetPlistFolder();
  } catch (const std::exception&) {
    LOG(INFO) << "Failed to determine home directory";
    return false;
  }
  const Core::UserFolder& folder = *found;
  const std::string name = bundleId + GetPlistExtension();
  // This form is both written and compared below: "de-DE" is expected back as "de_DE".
  const auto value = FixLocaleName(locale);
  LOG(INFO) << "write locale to plist: " << (folder.path() / name).string() << " locale: " << value;

  std::string output;
  int exitCode = kWriteSucceeded;
  try {
    PlistDictionary::openOrEmpty(folder, name)->setString(kLocaleKey, value);
  } catch (const Core::UserFolderRefused&) {
    exitCode = kWriteFailed;  // why is logged once, where it was refused
  } catch (const std::exception& e) {
    output = FirstLine(e.what());
    exitCode = kWriteFailed;
  }
  LOG(INFO) << "defaults write output: " << output << "defaults write exitCode: " << exitCode;
  if (exitCode != kWriteSucceeded) return false;

  try {
    // A value that differs gives false with no log line of its own; only an exception is logged
    // here.
    return PlistDictionary::open(folder, name)->findString(kLocaleKey) == value;
  } catch (const std::exception& e) {
    LOG(INFO) << "Reading back " << (folder.path() / name).string() << " failed: " << e.what();
    return false;
  }
}

}  // namespace Orvane::Util
