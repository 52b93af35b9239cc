/*
 * Checks Util::SetLocale, which stores a product's locale under the "locale" key of the preference
 * plist named after its bundle id. Each test has its own TempEnvironment, which keeps the plists
 * below a temporary root, and a LogCapture to check what was logged. PreferencesOf works out the
 * full path for the tests, while CreatePlistDictionary and OpenPlistDictionary get just the file
 * name and find the folder themselves. The failure cases expect false and no change to what is
 * already there.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/os/PlistDictionary.h"
#include "platform/os/PreferencePlists.h"
#include "src/utils/LocalePersistence.h"
#include "tests/src/utils/UtilsFixtures.h"
#include "tests/support/FileContent.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane {
namespace {

using Test::HasLine;
using Test::LogCapture;
using Test::TempEnvironment;

const std::string kBundle = "com.orvane.product";

std::filesystem::path PreferencesOf(const std::filesystem::path& configHome,
                                    const std::string& id) {
  // The suffix is appended, not swapped in as an extension, because the id has dots of its own:
  // "com.orvane.product" becomes "com.orvane.product.plist".
  return configHome / "Preferences" / (id + ".plist");
}

class LocalePersistenceTest : public ::testing::Test {
 protected:
  TempEnvironment environment_;
  LogCapture log_;
};

TEST_F(LocalePersistenceTest, WritesTheFixedLocaleAndKeepsTheOtherKeys) {
  const auto file = PreferencesOf(environment_.configHome(), kBundle);
  // The dictionary object is gone at the end of this line, so the key has to be in the file before
  // SetLocale opens it.
  Util::CreatePlistDictionary(file.filename())->setString("theme", "dark");

  EXPECT_TRUE(Util::SetLocale("zh-TW", kBundle));
  const auto plist = Util::OpenPlistDictionary(file.filename());
  // The hyphen is stored as an underscore, "zh-TW" as "zh_TW". The first log line below still
  // shows the locale as it was passed in.
  EXPECT_EQ(plist->getString("locale"), "zh_TW");
  EXPECT_EQ(plist->getString("theme"), "dark");
  EXPECT_TRUE(
      HasLine(log_, 'I', "for bundleId: " + kBundle + " SetLocale called with locale: zh-TW"));
  EXPECT_TRUE(HasLine(log_, 'I', "write locale to plist: " + file.string() + " locale: zh_TW"));
  EXPECT_TRUE(HasLine(log_, 'I', "defaults write output: defaults write exitCode: 0"));
}

struct RefusedCase {
  const char* name;
  std::string locale;
  std::string bundleId;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// The base fixture already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class RefusedLocaleTest : public LocalePersistenceTest,
                          public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedLocaleTest, WritesNothing) {
  EXPECT_FALSE(Util::SetLocale(GetParam().locale, GetParam().bundleId));
  // The folder itself must be missing too, so a refusal has to come before anything is created.
  EXPECT_FALSE(std::filesystem::exists(environment_.configHome() / "Preferences"));
  EXPECT_FALSE(std::filesystem::exists(environment_.root() / "evil.plist"));
}

// "a/b" would stay below the preferences folder, yet it is refused as well: an id has to be a
// single file name.
INSTANTIATE_TEST_SUITE_P(Table, RefusedLocaleTest,
                         ::testing::Values(RefusedCase{"EmptyLocale", "", kBundle},
                                           RefusedCase{"EmptyBundle", "de-DE", ""},
                                           RefusedCase{"BundleLeavesTheFolder", "de-DE",
                                                       "../../../evil"},
                                           RefusedCase{"BundleWithSlash", "de-DE", "a/b"}),
                         [](const auto& info) { return info.param.name; });

// The locale lies where the product finds the rest of its preferences: beside the plists of the
// identity service, wherever the configuration folder is.
TEST_F(LocalePersistenceTest, LiesBesideTheOtherPreferencePlists) {
  EXPECT_TRUE(Util::SetLocale("pt-BR", kBundle));
  EXPECT_TRUE(std::filesystem::exists(Util::GetPlistFolder().path() / (kBundle + ".plist")));
}

struct FolderCase {
  const char* name;
  // XDG_CONFIG_HOME; an absolute one is taken relative to the test's root.
  std::optional<std::string> configHome;
  // The folder the file lands in, relative to the test's root.
  std::string expected;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class PreferencesFolderTest : public LocalePersistenceTest,
                              public ::testing::WithParamInterface<FolderCase> {};

TEST_P(PreferencesFolderTest, FileLiesInTheConfigurationFolder) {
  const auto root = environment_.root().string();
  const auto& value = GetParam().configHome;
  // An absolute value is moved below the test's root, so "/config" becomes the root followed by
  // "/config". A relative or unset value is passed on as it is, and for both the file is expected
  // under "/home/.config" of the root.
  environment_.set("XDG_CONFIG_HOME",
                   value && value->starts_with('/') ? std::optional(root + *value) : value);
  EXPECT_TRUE(Util::SetLocale("de-DE", kBundle));
  const auto file = PreferencesOf(root + GetParam().expected, kBundle);
  EXPECT_EQ(Util::OpenPlistDictionary(file.filename())->getString("locale"), "de_DE");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreferencesFolderTest,
    ::testing::Values(FolderCase{"ConfigHome", "/config", "/config"},
                      FolderCase{"NoConfigHome", std::nullopt, "/home/.config"},
                      FolderCase{"RelativeConfigHome", "relative", "/home/.config"}),
    [](const auto& info) { return info.param.name; });

TEST_F(LocalePersistenceTest, BrokenPreferencesStayAsTheyWere) {
  const auto file = PreferencesOf(environment_.configHome(), kBundle);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "not a plist";
  EXPECT_FALSE(Util::SetLocale("fr-FR", kBundle));
  // The old bytes must survive: starting afresh with an empty plist would lose whatever the file
  // held.
  EXPECT_EQ(Orvane::Test::ReadFile(file), "not a plist");
  EXPECT_TRUE(HasLine(log_, 'I', "defaults write exitCode: 1"));
}

TEST_F(LocalePersistenceTest, UnwritableFolderGivesFalse) {
  // A file where the preferences folder should be: no rights can make this writable.
  std::ofstream(environment_.configHome() / "Preferences") << "a file";
  EXPECT_FALSE(Util::SetLocale("fr-FR", kBundle));
  EXPECT_TRUE(HasLine(log_, 'I', "defaults write exitCode: 1"));
}

// A root run whose XDG_CONFIG_HOME is root's own folder inside another user's home: the plist
// there is neither read nor written, and the run says so once, as a warning.
TEST_F(LocalePersistenceTest, APreferenceFolderInAnotherUsersHomeIsLeftAlone) {
  const auto home = environment_.root() / "their-home";
  const auto file = PreferencesOf(home / ".config", kBundle);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "root's own";
  // Only the home folder changes hands and the .config below it keeps its owner, so a look at the
  // last folder alone would notice nothing. The group argument of -1 leaves the group as it is.
  // Without root the call fails and the test is skipped.
  if (::chown(home.c_str(), 65534, -1) != 0) GTEST_SKIP() << "needs root to give a folder";
  environment_.set("XDG_CONFIG_HOME", (home / ".config").string());

  EXPECT_FALSE(Util::SetLocale("fr-FR", kBundle));
  EXPECT_EQ(Orvane::Test::ReadFile(file), "root's own");
  // Just the planted file may be there, so no temporary or lock file has been left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
  EXPECT_EQ(log_.linesContaining("Not using the folder").size(), 1u);
  // rfind with position 0 matches at the start of the line alone, so this checks that no line was
  // logged with the "E" prefix.
  for (const auto& line : log_.lines()) EXPECT_NE(line.rfind("E ", 0), 0u) << line;
}

}  // namespace
}  // namespace Orvane
